/*
 * Sets up a game whose storage is a folder below the fixture's root and fills it with generated
 * songs and packs. A test writes charts with ssc_text and add_song, or makes a Pack and either
 * installs its files or zips them for a PackServer. It then calls build_library for a scan alone,
 * or starts the engine and drives it with run_until. The server answers on threads of its own
 * while frames run on the test's thread, so what both sides touch lies behind a mutex. A Pack's
 * digests are taken from its own contents, so it matches its table row until a test alters a file.
 */
#pragma once
// A whole game on the headless host with a device that really empties folders and scales
// pictures, songs and tune packs written on the spot, and a local game server for packs.
#include <httplib.h>
#include <zip.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/screens.hpp"
#include "engine/core/files.hpp"
#include "engine/core/md5.hpp"
#include "engine/engine.hpp"
#include "engine/headless/headless_host.hpp"
#include "engine/image.hpp"
#include "game/game.hpp"
#include "game/original_tunes.hpp"
#include "library/song_library.hpp"
#include "shell/startup.hpp"
#include "support/game_fixture.hpp"
#include "support/recording_device.hpp"

namespace library_testing {

// Each override records the call through the base class first and then does the work on the disk,
// so tests can check both the order of the calls and their effect.
class LibraryDevice : public testing_support::RecordingDevice {
 public:
  using RecordingDevice::RecordingDevice;
  void empty_folder(const std::string& folder) override {
    RecordingDevice::empty_folder(folder);
    engine::clean_directory(folder);
  }
  void save_resized_jpeg(const std::string& source, int width, int height, const std::string& name) override {
    RecordingDevice::save_resized_jpeg(source, width, height, name);
    // The name comes without folder or extension: "x" ends up as Pellomira/cache/x.jpg below the
    // device's root.
    engine::resize_image_to_jpeg(source, width, height, root + "/Pellomira/cache/" + name + ".jpg");
  }
  int cleans() const {
    int n = 0;
    // rfind with position 0 can match only at the start, so this tests for a prefix, and the
    // comparison adds 0 or 1.
    for (const auto& c : calls) n += c.rfind("clean_dir ", 0) == 0;
    return n;
  }
};

// A picture of the game's own, as the bytes of a real PNG file.
inline std::string some_png(const char* file = "pictures/select/banner_default.png") {
  // value() throws when the picture cannot be read, so a wrong name ends the test instead of
  // passing on an empty picture.
  return engine::read_file(std::string(PELLOMIRA_ASSETS_DIR) + "/" + file).value();
}

// The notes are a single row with the first and last panel set: ten columns for pump-double, five
// for every other type.
inline std::string chart_section(const char* type, int meter) {
  return std::string("#NOTEDATA:;\r\n#STEPSTYPE:") + type + ";\r\n#METER:" + std::to_string(meter) +
         ";\r\n#NOTES:\r\n" + (std::string(type) == "pump-double" ? "1000000001" : "10001") + "\r\n;\r\n";
}

// An .ssc file with the given sections (each "single", "double" or another steps type).
inline std::string ssc_text(const std::string& title, const std::vector<std::pair<const char*, int>>& charts,
                            const std::string& banner = "banner.png") {
  std::string text = "#VERSION:0.83;\r\n#TITLE:" + title + ";\r\n#ARTIST:Someone;\r\n#GENRE:Pop;\r\n#CREDIT:Maker;\r\n";
  text += "#BANNER:" + banner + ";\r\n#MUSIC:song.ogg;\r\n#SAMPLESTART:12.5;\r\n#SAMPLELENGTH:15;\r\n";
  text += "#SONGCATEGORY:TEST;\r\n#BPMS:0.000=140.000;\r\n";
  for (const auto& [type, meter] : charts) text += chart_section(type, meter);
  return text;
}

// ASSERT_TRUE leaves only this function when it fails. The failure is recorded, but the calling
// test runs on.
inline void write(const std::string& path, const std::string& bytes) {
  engine::make_directories(std::filesystem::path(path).parent_path().string());
  ASSERT_TRUE(engine::write_file_atomic(path, bytes)) << path;
}

// A name that ends in "/" makes a folder entry, and its content is then ignored.
struct ZipEntry {
  std::string name, content;
};

// Returns the bytes of the finished archive, or an empty string if it cannot be opened or read
// back.
inline std::string make_zip(const std::string& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return {};
  for (const ZipEntry& e : entries) {
    if (!e.name.empty() && e.name.back() == '/') {
      zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The 0 leaves the buffer in the caller's hands. libzip reads it only when the archive is
      // closed, so the entries must live until then.
      zip_source_t* source = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
      zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
  }
  // Closing is what writes the file, so it has to come before the read.
  zip_close(archive);
  return engine::read_file(path).value_or("");
}

// A tune pack made for a test: its three files and the table row with their digests.
struct Pack {
  game::OriginalTune tune;
  std::string chart, picture, music;

  // Packs differ by their number in chart and music, though they share one picture. Pack 1 has a
  // single chart of meter 4 and, as music, 20001 times the letter b: not real sound, just bytes
  // with a digest of their own.
  static Pack make(int number) {
    Pack p;
    char code[8];
    std::snprintf(code, sizeof code, "PM%03d", number);
    p.chart = ssc_text("Tune " + std::to_string(number), {{"pump-single", 3 + number}, {"pump-double", 9}},
                       "Tune " + std::to_string(number) + ".png");
    p.picture = some_png();
    p.music = std::string(20000 + number, static_cast<char>('a' + number));
    // The values go in by position, so their order must follow the members of OriginalTune. The
    // three contents must be complete before this, as the digests are taken here.
    p.tune = {code,
              "Tune " + std::to_string(number),
              game::default_music_ext(code),
              engine::md5_hex(p.chart),
              engine::md5_hex(p.picture),
              engine::md5_hex(p.music)};
    return p;
  }
  // The music stays last: a test replaces the content of the last entry to get an archive with the
  // wrong music.
  std::vector<ZipEntry> entries() const {
    const std::string f = tune.code + "/";
    return {
        {f, ""}, {f + tune.chart_file(), chart}, {f + tune.picture_file(), picture}, {f + tune.music_file(), music}};
  }
};

// Serves /pm/game_data/<code>.zip from archives held in memory, counting the requests.
class PackServer {
 public:
  explicit PackServer(const std::string& host = "127.0.0.1") : host_(host) {
    server_.Get(R"(/pm/game_data/(PM\d{3})\.zip)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      // Noted before the archive is looked up, so requests answered with 404 count as well.
      requests_.push_back(req.matches[1].str());
      auto found = archives_.find(req.matches[1].str());
      if (found == archives_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(found->second, "application/zip");
    });
    // Idle connections are not held open, so they do not delay the end of the server.
    server_.set_keep_alive_timeout(0);
    // The port is bound before the thread starts, so url() is right as soon as the constructor
    // returns.
    port_ = server_.bind_to_any_port(host);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PackServer() {
    // The thread sits in listen_after_bind until the server is stopped, so joining first would
    // wait forever.
    server_.stop();
    thread_.join();
  }
  void put(const std::string& code, std::string archive) {
    std::lock_guard<std::mutex> lock(mutex_);
    archives_[code] = std::move(archive);
  }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::string url() const { return "http://" + host_ + ":" + std::to_string(port_); }

 private:
  std::string host_;
  httplib::Server server_;
  std::thread thread_;
  // Guards archives_ and requests_, which the handler uses on the server's threads.
  std::mutex mutex_;
  std::map<std::string, std::string> archives_;
  std::vector<std::string> requests_;
  int port_ = 0;
};

// The storage is the folder "sd" below the root, which keeps logs and archives that tests put in
// the root out of the game's folders. The table of tunes starts empty, so only packs a test names
// are checked or fetched.
struct LibraryFixture : testing_support::BasicGameFixture<LibraryDevice> {
  LibraryFixture() {
    game.paths.storage_root = (root / "sd").string();
    game.library.tunes.clear();
  }

  std::string sd(const std::string& rest = "") const {
    return (root / "sd").string() + (rest.empty() ? "" : "/" + rest);
  }
  std::string channels() const { return sd("Pellomira/channels"); }
  std::string pack_folder(const game::OriginalTune& t) const { return channels() + "/OriginalTunes/" + t.code; }

  void install(const Pack& p) {
    write(pack_folder(p.tune) + "/" + p.tune.chart_file(), p.chart);
    write(pack_folder(p.tune) + "/" + p.tune.picture_file(), p.picture);
    write(pack_folder(p.tune) + "/" + p.tune.music_file(), p.music);
  }
  // A song of a channel, with a banner picture beside it.
  std::string add_song(const std::string& channel, const std::string& folder, const std::string& text,
                       const std::string& file = "song.ssc") {
    const std::string path = channels() + "/" + channel + "/" + folder + "/" + file;
    write(path, text);
    // The name is the default banner of ssc_text, so the song finds its picture.
    write(channels() + "/" + channel + "/" + folder + "/banner.png", some_png());
    return path;
  }

  // Runs frames until the condition holds, waiting a little for replies of the server.
  template <class Condition>
  bool run_until(Condition done, int max_frames = 3000) {
    // The condition is tested before each frame, so one that already holds runs none. The sleep
    // gives real time to a server that frames alone would outrun: 3000 frames wait at least 0.9
    // seconds.
    for (int i = 0; i < max_frames; ++i) {
      if (done()) return true;
      engine.run_frame();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return done();
  }
  // Counts the recorded "keepscreen" calls. The tests take each as one run of the start-up screen,
  // so a start with one download gives 2.
  int screen_starts() const {
    int n = 0;
    for (const auto& c : device.calls) n += c == "keepscreen";
    return n;
  }
};

// Scans the channels and fills the cache as the loader does; the number of songs kept.
inline size_t build_library(LibraryFixture& f) {
  // The order matters: the folders must exist before the scan, and the fill works on what the scan
  // found. The loop has no body because run_steps does the work and returns false when nothing is
  // left.
  game::make_storage_folders(f.game);
  library::scan_channels(f.game, f.channels());
  library::CacheFill fill;
  fill.start(f.game);
  while (fill.run_steps(f.game)) {
  }
  return fill.finish(f.game);
}

}  // namespace library_testing
