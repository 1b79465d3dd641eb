#include "library/library_loader.hpp"

#include <utility>

#include "engine/core/beside_frames.hpp"
#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "engine/core/md5.hpp"
#include "engine/core/zip.hpp"
#include "engine/engine.hpp"
#include "game/server_api.hpp"
#include "library/song_adding.hpp"
#include "library/song_files.hpp"
#include "ui/fade.hpp"

namespace library {
namespace {

constexpr int check_delay_frames = 60;  // the waiting second before the check
constexpr const char* tunes_later_message = "The missing original tunes will be downloaded at the next start.";
// A pack is a chart, a picture and a song: far less than this, downloaded or unpacked.
constexpr std::int64_t pack_size_limit = std::int64_t{256} << 20;

std::string pack_folder(const game::Game& game, const game::OriginalTune& tune) {
  return game.paths.original_tunes_folder() + "/" + tune.code;
}

std::string archive_path(const game::Game& game, const game::OriginalTune& tune) {
  return game.paths.game_folder() + "/game_data/" + tune.code + ".zip";
}

// Only a regular file of a sane size is read: a FIFO in a pack folder must not stop the start.
bool matches(const std::string& path, const std::string& digest) {
  const FileBytes file = read_regular_file(path, music_file_limit);
  return file.bytes && engine::md5_hex(*file.bytes) == digest;
}

}  // namespace

std::string altered_tune_message(const std::string& what, const game::OriginalTune& tune) {
  return "The " + what + " of " + tune.title + " was modified: the tune is downloaded again.";
}

std::optional<size_t> PackCheck::first_missing() const {
  for (size_t k = 0; k < present.size(); ++k)
    if (!present[k]) return k;
  return std::nullopt;
}

bool pack_intact(const game::Game& game, const game::OriginalTune& tune) {
  const std::string folder = pack_folder(game, tune);
  return matches(folder + "/" + tune.chart_file(), tune.chart_md5) &&
         matches(folder + "/" + tune.picture_file(), tune.picture_md5) &&
         matches(folder + "/" + tune.music_file(), tune.music_md5);
}

PackCheck check_original_tunes(game::Game& game) {
  const std::vector<game::OriginalTune>& tunes = game.library.tunes;
  PackCheck check{std::vector<bool>(tunes.size(), true)};
  for (size_t k = 0; k < tunes.size(); ++k) {
    const game::OriginalTune& tune = tunes[k];
    const std::string folder = pack_folder(game, tune);
    if (!engine::directory_exists(folder)) {
      check.present[k] = false;
      continue;
    }
    struct File {
      std::string name, digest;
      const char* what;  // named in the message when the file was altered; the chart is replaced silently
    };
    const File files[] = {{tune.chart_file(), tune.chart_md5, nullptr},
                          {tune.picture_file(), tune.picture_md5, "picture"},
                          {tune.music_file(), tune.music_md5, "music"}};
    for (const File& file : files) {
      const std::string path = folder + "/" + file.name;
      if (!engine::file_exists(path)) {
        check.present[k] = false;
        continue;
      }
      if (matches(path, file.digest)) continue;
      check.present[k] = false;
      engine::log_line("library: " + path + " differs from the released file; the pack is fetched again");
      if (file.what) game.engine.dialogs().show_message(altered_tune_message(file.what, tune));
      game.device.empty_folder(folder);
      return check;  // the packs after this one are examined in the next pass
    }
  }
  return check;
}

void LibraryLoader::create() {
  downloading_ = false;
  game().selection.channel = -1;
  // The logo stays a second on the screen at a start, not after each pack.
  check_timer_.start(std::exchange(game().library.tune_just_installed, false) ? 1 : check_delay_frames);
}

void LibraryLoader::check() {
  game::Game& g = game();
  if (g.library.tunes.empty()) {
    engine::log_line("library: no original tunes to check; going on with the songs that are there");
  }
  const PackCheck found = check_original_tunes(g);
  if (auto missing = found.first_missing()) {
    const game::OriginalTune& tune = g.library.tunes[*missing];
    pack_ = missing;
    downloading_ = true;
    const std::string url = g.paths.server + online::tune_pack_path(tune.code);
    engine::log_line("library: fetching the original tune " + tune.code + " from " + engine::url_for_log(url));
    download_id_ = engine().http().download(url, archive_path(g, tune), pack_size_limit);
    return;
  }
  load_songs();
}

void LibraryLoader::load_songs() {
  game::Game& g = game();
  g.paths.storage_root = g.device.storage_root();
  // Thousands of folders take longer to list, and the cache of their songs longer to read,
  // than a frame lasts: a thread of its own does both; the frames leave the cache alone
  // until it is done.
  listing_ = engine::run_beside_frames(
      [&cache = g.library.cache, cache_file = g.paths.cache_file(), folder = g.paths.channels_folder()] {
        cache.open(cache_file);
        return list_channels(folder);
      });
  fill_timer_.start(1);
}

void LibraryLoader::async_http(const engine::HttpEvent& event) {
  if (event.id != download_id_ || !downloading_) return;
  if (event.kind == engine::HttpEvent::progress) return;
  downloading_ = false;
  if (event.kind == engine::HttpEvent::failed) {
    engine::log_line("library: the download of " + game().library.tunes[*pack_].code + " failed: " + event.error);
    ask_retry(event.redirect_refused.empty() ? "" : "The server sent the download on to another server. ");
    return;
  }
  install(event);
}

// The archive holds the pack's folder with its three files and nothing else; it is unpacked
// on a worker thread, and the screen goes on when it is done (async_unpack).
void LibraryLoader::install(const engine::HttpEvent& event) {
  game::Game& g = game();
  const game::OriginalTune& tune = g.library.tunes[*pack_];
  const std::string archive = event.file.empty() ? archive_path(g, tune) : event.file;
  engine::UnpackRules rules;
  for (const std::string& file : {tune.chart_file(), tune.picture_file(), tune.music_file()}) {
    rules.allowed_files.push_back(tune.code + "/" + file);
  }
  rules.max_unpacked_bytes = pack_size_limit;
  downloading_ = true;  // the player still sees the pack being fetched
  unpack_id_ = engine().unpacker().unpack(archive, g.paths.original_tunes_folder(), std::move(rules));
}

void LibraryLoader::async_unpack(const engine::UnpackEvent& event) {
  if (event.id != unpack_id_ || unpack_id_ == 0) return;
  unpack_id_ = 0;
  downloading_ = false;
  game::Game& g = game();
  const game::OriginalTune& tune = g.library.tunes[*pack_];
  const engine::ZipResult& unpacked = event.result;
  engine::delete_file(event.archive);
  if (!unpacked.ok) {
    engine::log_line("library: the archive of " + tune.code + " was not unpacked: " + unpacked.message);
    ask_retry();
    return;
  }
  // Checked here as the next start would: a pack that is still wrong would otherwise be
  // fetched again and again without the player being asked.
  if (!pack_intact(g, tune)) {
    engine::log_line("library: the files of " + tune.code + " from " + engine::url_for_log(g.paths.server) +
                     " do not match the released ones; the pack is removed");
    g.device.empty_folder(pack_folder(g, tune));
    ask_retry();
    return;
  }
  g.library.tune_just_installed = true;
  engine().restart_screen();
}

void LibraryLoader::ask_retry(const std::string& why) {
  question_id_ = engine().dialogs().ask_question("Download failed. " + why + "Retry?");
}

void LibraryLoader::async_dialog(const engine::DialogEvent& event) {
  if (event.id != question_id_ || question_id_ == 0) return;
  question_id_ = 0;
  if (event.ok) {
    engine().restart_screen();
    return;
  }
  // The player plays what is there; the check at the next start fetches what is missing.
  engine::log_line("library: going on without the missing original tunes");
  game().device.show_toast(tunes_later_message);
  load_songs();
}

void LibraryLoader::fill_step() {
  game::Game& g = game();
  if (listing_.valid()) {
    // Where frames do not run in real time (a headless run) the listing is waited for.
    if (g.engine.host().frames_in_real_time() &&
        listing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      fill_timer_.start(1);
      return;
    }
    take_channel_listing(g, listing_.get());
    // On a screen the title opens now and the songs are read while the game goes on;
    // where frames do not run in real time (a headless run) every song is read first, so
    // that the run does not depend on how fast the machine is.
    if (g.engine.host().frames_in_real_time()) {
      SongAdding::start(g);
      hand_over();
      return;
    }
    fill_.start(g);
  }
  if (fill_.index() < fill_.total()) {
    fill_.run_steps(g);
    fill_timer_.start(1);
    return;
  }
  fill_.finish(g);
  hand_over();
}

void LibraryLoader::hand_over() {
  game::Game& g = game();
  handed_over_ = true;
  const game::LibraryState& library = g.library;
  if (library.adding_songs()) {
    engine::log_line("library: reading " + std::to_string(library.songs_listed) + " songs while the game goes on");
    ui::enter_game(g);
    return;
  }
  if (library.all_song_files.empty()) {
    // The game goes on: the song selection tells the player where songs go.
    engine::log_line("library: no song with a pump-single or pump-double chart under " + g.paths.channels_folder());
  } else {
    engine::log_line("library: " + std::to_string(library.all_song_files.size()) + " songs in " +
                     std::to_string(library.channel_names.size()) + " channels are ready");
  }
  ui::enter_game(g);
}

void LibraryLoader::draw_overlay(engine::Graphics& g) {
  g.draw_sprite(engine().sprite("game_icon"), 0, 480, 270);
  const engine::Font& font = engine().font("font_small");
  if (downloading_ && pack_) {
    const auto& tunes = game().library.tunes;
    g.draw_text(font, 907, 508,
                "Downloading original tune " + std::to_string(*pack_ + 1) + " of " + std::to_string(tunes.size()) +
                    ": " + tunes[*pack_].title,
                engine::HAlign::right);
  } else if (fill_.wrote()) {
    g.draw_text(font, 935, 508, loading_song_text(fill_.index(), fill_.total()), engine::HAlign::right);
  }
}

}  // namespace library
