// Song folders as a careless or hostile player may fill them: files that are no songs,
// FIFOs and devices named like songs, and a song cache damaged on the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/log.hpp"
#include "library/song_files.hpp"
#include "library/song_library.hpp"
#include "library_fixture.hpp"
#include "shell/startup.hpp"

namespace {

using library_testing::LibraryFixture;
using library_testing::ssc_text;

// The log lines written while `run` runs.
template <class Run>
std::string log_of(LibraryFixture& f, Run run) {
  // One fixture has one log path, so the old file goes first. Otherwise lines of an earlier start
  // could be counted again in the text returned here.
  const std::string path = (f.root / "test.log").string();
  std::filesystem::remove(path);
  engine::set_log_file(path);
  run();
  engine::set_log_file("");
  // A run that leaves no log file gives an empty string, so callers can search the result without
  // a check.
  return engine::read_file(path).value_or("");
}

// A start of the library from the files alone: the cache read again from the disk.
size_t start_library(LibraryFixture& f) {
  f.game.library.cache.close();
  return library_testing::build_library(f);
}

// Each search begins one character after the last match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(SongLibrary, SongsLeftOutAreLoggedOnceEachWithTheirReasonAndNothingBlocksTheStart) {
  LibraryFixture f;
  // The text starts with a byte order mark and is handed over as raw bytes, two for each code
  // unit, in the byte order of the machine that runs the test.
  std::u16string utf16 = u"\uFEFF#TITLE:Wide;\r\n#NOTEDATA:;\r\n#STEPSTYPE:pump-single;\r\n";
  struct Case {
    const char* folder;
    std::string bytes;  // the .ssc file's bytes, for a regular file
    const char* reason;
  };
  // Each reason must follow the path and one space in the log. The garbage bytes are given with
  // their length of 16, because a plain literal would end at its first zero byte, after 8.
  const std::vector<Case> cases = {
      {"empty", "", "is empty"},
      {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "is not text"},
      {"utf16", std::string(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2), "is UTF-16 text"},
      {"no charts", ssc_text("None", {}), "has no pump-single or pump-double chart"},
      {"dance only", ssc_text("Dance", {{"dance-single", 3}}), "has no pump-single or pump-double chart"},
      {"fifo", "", "is a FIFO"},
      {"device", "", "is a device"},
      {"huge", "", "is 33 MB, over the limit of 32 MB"},
  };
  std::map<std::string, std::string> paths;
  for (const Case& c : cases) {
    const std::string path = f.channels() + "/Alpha/" + c.folder + "/a.ssc";
    engine::make_directories(std::filesystem::path(path).parent_path().string());
    const std::string folder = c.folder;
    if (folder == "fifo") {
      // Opening a FIFO to read waits for a writer, and none ever comes here. A scan that opened it
      // before looking at its type would hang the test.
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else if (folder == "device") {
      // The link leads to a device that never reports an end, so reading it to the end would not
      // finish.
      std::filesystem::create_symlink("/dev/zero", path);
    } else if (folder == "huge") {
      library_testing::write(path, ssc_text("Huge", {{"pump-single", 3}}));
      // One byte over the limit is enough to be refused, and the size in the message is rounded
      // up, hence 33 MB.
      std::filesystem::resize_file(path, library::song_file_limit + 1);  // sparse: nothing is written
    } else {
      library_testing::write(path, c.bytes);
    }
    paths[c.folder] = path;
  }
  const std::string good = f.add_song("Alpha", "good", ssc_text("Good", {{"pump-single", 3}}));

  // The second start finds the good song in the cache already. The files left out must be reported
  // again then, once each, and not be passed over in silence.
  for (const char* start : {"first start", "start with the cache filled"}) {
    size_t kept = 0;
    const std::string log = log_of(f, [&] { kept = start_library(f); });
    EXPECT_EQ(kept, 1u) << start;
    EXPECT_EQ(f.game.library.all_song_files, (std::vector<std::string>{good})) << start;
    for (const Case& c : cases) {
      // The two counts belong together: the path appears once in the whole log, and that one time
      // it is followed by the expected reason. A second line with another reason would fail the
      // first check.
      EXPECT_EQ(count_of(log, paths[c.folder] + " "), 1u) << start << ": " << c.folder << "\n" << log;
      EXPECT_EQ(count_of(log, paths[c.folder] + " " + c.reason), 1u) << start << ": " << c.folder << "\n" << log;
    }
    EXPECT_EQ(count_of(log, good), 0u) << log;
  }
}

TEST(SongLibrary, AFolderThatCannotBeListedIsLoggedWithItsReason) {
  // Permission bits do not hold the superuser back, so mode 0 would not lock the folder and there
  // would be nothing to report.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser lists every folder";
  LibraryFixture f;
  f.add_song("Alpha", "good", ssc_text("Good", {{"pump-single", 3}}));
  const std::string locked = f.channels() + "/Alpha/locked";
  library_testing::write(locked + "/a.ssc", ssc_text("Locked", {{"pump-single", 3}}));
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const std::string log = log_of(f, [&] { start_library(f); });
  ::chmod(locked.c_str(), 0755);
  EXPECT_NE(log.find("the folder " + locked + " cannot be listed"), std::string::npos) << log;
}

// Each case fills the cache by a first start, keeps the header it gives, damages one section on
// the disk and starts again. The second start must report the song once and end with the same
// header as before.
TEST(SongCache, ADamagedSectionIsMadeAgainFromItsSongFileAndSaysSo) {
  struct Case {
    const char* damage;
    std::function<void(std::string& cache, const std::string& digest)> apply;
  };
  // Finds the section's heading first and the key after it, as other sections have the same keys.
  // The 1 added skips the newline, so the result is the place of the key's first letter.
  const auto in_section = [](std::string& cache, const std::string& digest, const std::string& key) {
    return cache.find("\n" + key + "=", cache.find("[" + digest + "]")) + 1;
  };
  // "spos0=", "spos1=" and "title=" are six characters long, so 6 added to the key's place gives
  // the first character of the value. The cut therefore leaves "spos1=" without a value and
  // nothing behind it. In "slevels" the same step reaches the last letter and makes it "slevelt".
  // The title's change only turns "Many" into "many".
  const Case cases[] = {
      {"cut short in a chart key",
       [&](std::string& c, const std::string& d) { c.resize(in_section(c, d, "spos1") + 6); }},
      {"a count's name changed",
       [&](std::string& c, const std::string& d) { c[in_section(c, d, "slevels") + 6] = 't'; }},
      {"a locator's digit changed",
       [&](std::string& c, const std::string& d) {
         const size_t at = in_section(c, d, "spos0") + 6;
         // The character stays a digit, 9 becoming 1, so the value still reads as a number and its
         // form alone does not give the damage away.
         c[at] = c[at] == '9' ? '1' : static_cast<char>(c[at] + 1);
       }},
      {"a title's letter changed",
       [&](std::string& c, const std::string& d) { c[in_section(c, d, "title") + 6] ^= 0x20; }},
  };
  for (const Case& c : cases) {
    LibraryFixture f;
    const std::string other = f.add_song("Alpha", "a first", ssc_text("First", {{"pump-single", 2}}));
    // The single charts stand on both sides of the double one, so the comparison below also covers
    // which chart each locator belongs to.
    const std::string text = ssc_text("Many", {{"pump-single", 4}, {"pump-double", 12}, {"pump-single", 7}});
    const std::string path = f.add_song("Alpha", "many", text);  // the last section in the file
    const std::string digest = engine::md5_hex(text);
    ASSERT_EQ(start_library(f), 2u);
    // Read before the damage, as the measure for the header after the repair.
    const chart::SongHeader whole = library::song_from_cache(f.game, digest, path);

    std::string cache = engine::read_file(f.game.paths.cache_file()).value();
    c.apply(cache, digest);
    // start_library closes the cache before it reads, so the next start works from these damaged
    // bytes and not from what is still in memory.
    library_testing::write(f.game.paths.cache_file(), cache);
    const std::string log = log_of(f, [&] { EXPECT_EQ(start_library(f), 2u) << c.damage; });
    EXPECT_EQ(count_of(log, path + " does not read back whole"), 1u) << c.damage << "\n" << log;
    // The song in the undamaged section must not appear in the log at all: one bad section does
    // not cost the others theirs.
    EXPECT_EQ(count_of(log, other), 0u) << c.damage << "\n" << log;

    const chart::SongHeader t = library::song_from_cache(f.game, digest, path);
    EXPECT_EQ(t.title, "Many") << c.damage;
    EXPECT_EQ(t.single_meters, whole.single_meters) << c.damage;
    EXPECT_EQ(t.single_locators, whole.single_locators) << c.damage;
    EXPECT_EQ(t.double_locators, whole.double_locators) << c.damage;
    // Written whole again: the next start takes it as it is.
    EXPECT_EQ(log_of(f, [&] { start_library(f); }).find("does not read back whole"), std::string::npos) << c.damage;
  }
}

}  // namespace
