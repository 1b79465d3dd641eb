// The channel scan, the song cache with its banner copies, and the rebuild screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "chart/song_header.hpp"
#include "engine/core/ini.hpp"
#include "engine/core/log.hpp"
#include "engine/core/md5.hpp"
#include "library/song_files.hpp"
#include "library/song_library.hpp"
#include "library_fixture.hpp"
#include "shell/startup.hpp"

namespace {

using library_testing::build_library;
using library_testing::LibraryFixture;
using library_testing::ssc_text;

// Builds a song library out of files written into a fixture's folders, then checks what came of
// it: the library's lists, the text and sections of the cache file, and the headers that
// song_from_cache returns. A cache section is named by the MD5 of the song file's text, so a test
// hashes the same string it wrote to find its section. Tests that read headers after a build close
// library.cache first, so that the values come from the file. The last test goes through the
// rebuild screen instead, stepping frames and scripting the dialog answers before the key that
// opens the dialog.
std::vector<std::string> section_keys(const std::string& cache_text, const std::string& digest) {
  std::vector<std::string> keys;
  size_t at = cache_text.find("[" + digest + "]");
  if (at == std::string::npos) return keys;
  at = cache_text.find('\n', at) + 1;
  // The section runs up to the next line that begins with '['. Keys are collected as they stand in
  // the text, duplicates included, because the order is what the caller compares and a lookup by
  // key would not show it.
  while (at < cache_text.size() && cache_text[at] != '[') {
    size_t end = cache_text.find('\n', at);
    std::string line = cache_text.substr(at, end - at);
    if (line.find('=') != std::string::npos) keys.push_back(line.substr(0, line.find('=')));
    // A last line without a newline gives npos, and npos + 1 would wrap to 0 and scan the text
    // again from its start.
    at = end == std::string::npos ? cache_text.size() : end + 1;
  }
  return keys;
}

TEST(SongCache, ASectionIsWrittenInKeyOrderAndReadsBackWithTheSameValues) {
  LibraryFixture f;
  const std::string text =
      ssc_text("N\xC3\xA9voa", {{"pump-single", 4}, {"pump-double", 12}, {"dance-single", 2}, {"pump-single", 99}});
  const std::string path = f.add_song("Alpha", "nevoa", text);
  ASSERT_EQ(build_library(f), 1u);
  const std::string digest = engine::md5_hex(text);
  const std::string cache = engine::read_file(f.game.paths.cache_file()).value_or("");
  // The two pump-single charts are numbered 0 and 1, the pump-double has its own count from 0, and
  // the dance-single leaves no key at all. So meters 4, 12, 2, 99 become smeter0=4, dmeter0=12 and
  // smeter1=99. slevels and dlevels appear once, after the first chart's keys, and the checksum
  // closes the section.
  EXPECT_EQ(section_keys(cache, digest),
            (std::vector<std::string>{"title",     "artist",    "genre",       "displaybpm",   "credit",   "background",
                                      "banner",    "music",     "samplestart", "samplelength", "category", "smeter0",
                                      "spos0",     "sdensity0", "slevels",     "dlevels",      "dmeter0",  "dpos0",
                                      "ddensity0", "smeter1",   "spos1",       "sdensity1",    "checksum"}));

  // Read back by a later run, from the file alone.
  f.game.library.cache.close();
  // The locators depend on where the charts lie in the text, so the expected ones come from
  // parsing that text directly; the cached ones must equal them.
  const chart::SongHeader expected = chart::read_song_header(text, path, digest);
  const chart::SongHeader t = library::song_from_cache(f.game, digest, path);
  EXPECT_EQ(t.title, "N\xC3\xA9voa");
  EXPECT_EQ(t.artist, "Someone");
  EXPECT_EQ(t.credit, "Maker");
  EXPECT_EQ(t.category, "TEST");
  EXPECT_EQ(t.bpm, 140);
  // 12.5 and 15 differ from the 30 and 10 that a section without these keys reads as, so a lost
  // key would show here.
  EXPECT_EQ(t.sample_start, 12.5);
  EXPECT_EQ(t.sample_length, 15);
  EXPECT_EQ(t.music, f.channels() + "/Alpha/nevoa/song.ogg");
  EXPECT_EQ(t.single_meters, (std::vector<double>{4, 99}));
  EXPECT_EQ(t.double_meters, (std::vector<double>{12}));
  EXPECT_EQ(t.single_locators, expected.single_locators);
  EXPECT_EQ(t.double_locators, expected.double_locators);
  EXPECT_EQ(t.digest, digest);
  EXPECT_EQ(t.background, f.channels() + "/Alpha/nevoa/banner.png");
  // The background stays the picture in the song's folder, while the banner is a copy in the cache
  // folder named after the digest.
  EXPECT_EQ(t.banner, f.game.paths.cache_folder() + "/" + digest + ".jpg");
  EXPECT_TRUE(engine::file_exists(t.banner));
}

// The section's checksum as the game writes it, for a song with one single chart.
std::string one_chart_checksum(const engine::IniFile& cache, const std::string& digest) {
  std::string all;
  // The lines are joined before hashing, so the order of this list is part of the result. It is
  // not the order of the file: slevels comes before smeter0 here, and sdensity0 is left out. Each
  // key adds one line, such as "title=Moved"; an absent key still adds its name and the equals
  // sign.
  for (const char* key : {"title", "artist", "genre", "displaybpm", "credit", "background", "banner", "music",
                          "samplestart", "samplelength", "category", "slevels", "smeter0", "spos0", "dlevels"})
    all += std::string(key) + "=" + cache.read_string(digest, key, "") + "\n";
  return engine::md5_hex(all);
}

// Each case builds a section, swaps its three paths for whole ones, renews the checksum and builds
// again. Paths into the present storage are left as they are, and paths into another storage make
// the section be written anew. In both cases the header must lead to the files where they lie now.
TEST(SongCache, AStorageMovedOrCopiedElsewhereStillPlaysItsSongs) {
  // The sections as the game wrote them before it kept its paths relative: whole paths,
  // where the storage lies now or where it lay before it was moved.
  struct Case {
    const char* storage;
    // Whether the second build replaces the section, which shows in the music path going back to
    // its "./" form.
    bool made_again;
  } cases[] = {{"", false}, {"/media/old-disk/sd", true}};
  for (const Case& c : cases) {
    LibraryFixture f;
    const std::string text = ssc_text("Moved", {{"pump-single", 4}});
    const std::string path = f.add_song("Alpha", "moved", text);
    library_testing::write(f.channels() + "/Alpha/moved/song.ogg", "music");
    const std::string digest = engine::md5_hex(text);
    ASSERT_EQ(build_library(f), 1u);
    engine::IniFile cache = engine::IniFile::load(f.game.paths.cache_file());
    EXPECT_EQ(cache.read_string(digest, "music", ""), "./song.ogg");
    EXPECT_EQ(cache.read_string(digest, "background", ""), "./banner.png");
    EXPECT_EQ(cache.read_string(digest, "banner", ""), "./" + digest + ".jpg");

    // The fixture's folder is not known until the fixture exists, so the table cannot hold it; a
    // case without a storage of its own takes it here.
    const std::string storage = *c.storage ? std::string(c.storage) : f.sd();
    const std::string folder = storage + "/Pellomira/channels/Alpha/moved";
    cache.write_string(digest, "music", folder + "/song.ogg");
    cache.write_string(digest, "background", folder + "/banner.png");
    cache.write_string(digest, "banner", storage + "/Pellomira/cache/" + digest + ".jpg");
    // This has to follow the three path writes, because the sum covers music, background and
    // banner. With the earlier sum the section would disagree with its own contents, and the case
    // would no longer be about the paths alone.
    cache.write_string(digest, "checksum", one_chart_checksum(cache, digest));
    ASSERT_TRUE(cache.save());

    // The edit went through a separate IniFile, so the library's own cache is closed before the
    // build that has to see it.
    f.game.library.cache.close();
    ASSERT_EQ(build_library(f), 1u) << c.storage;
    const engine::IniFile after = engine::IniFile::load(f.game.paths.cache_file());
    EXPECT_EQ(after.read_string(digest, "music", ""), c.made_again ? "./song.ogg" : folder + "/song.ogg") << c.storage;

    f.game.library.cache.close();
    const chart::SongHeader t = library::song_from_cache(f.game, digest, path);
    EXPECT_EQ(t.music, f.channels() + "/Alpha/moved/song.ogg") << c.storage;
    EXPECT_EQ(t.background, f.channels() + "/Alpha/moved/banner.png") << c.storage;
    EXPECT_EQ(t.banner, f.game.paths.cache_folder() + "/" + digest + ".jpg") << c.storage;
    EXPECT_TRUE(engine::file_exists(t.banner)) << c.storage;
    const engine::Checked<> music = library::check_music(t.music, f.game.paths.channels_folder());
    EXPECT_TRUE(music) << c.storage << ": " << music.reason();
  }
}

// Equal text means an equal digest, so both songs share one section. Its music is stored relative
// to the song, and the path handed to song_from_cache decides which folder it is resolved against;
// a stored whole path could be right for only one of the two.
TEST(SongCache, OneSongFileInTwoFoldersFindsTheMusicBesideEach) {
  LibraryFixture f;
  const std::string text = ssc_text("Twice", {{"pump-single", 4}});
  const std::string first = f.add_song("Alpha", "one", text), second = f.add_song("Beta", "two", text);
  ASSERT_EQ(build_library(f), 2u);
  f.game.library.cache.close();
  EXPECT_EQ(library::song_from_cache(f.game, engine::md5_hex(text), first).music, f.channels() + "/Alpha/one/song.ogg");
  EXPECT_EQ(library::song_from_cache(f.game, engine::md5_hex(text), second).music, f.channels() + "/Beta/two/song.ogg");
}

TEST(SongCache, AMissingKeyReadsAsItsDefault) {
  LibraryFixture f;
  // No build runs in this test, so the cache folder has to be made before the section can be
  // written by hand.
  engine::make_directories(f.game.paths.cache_folder());
  ASSERT_TRUE(engine::write_file_atomic(f.game.paths.cache_file(), "[abc]\ntitle=Only a title\n"));
  const chart::SongHeader t = library::song_from_cache(f.game, "abc", f.channels() + "/Alpha/abc/abc.ssc");
  EXPECT_EQ(t.title, "Only a title");
  EXPECT_EQ(t.artist, "undefined");
  EXPECT_EQ(t.banner, "undefined");
  EXPECT_EQ(t.sample_start, 30);
  EXPECT_EQ(t.sample_length, 10);
  EXPECT_EQ(t.bpm, 0);
  // No smeter keys in the section means no single charts, not one chart with a default meter.
  EXPECT_TRUE(t.single_meters.empty());
}

TEST(SongCache, AChangedFileGetsANewSectionTheOldStaysAndTheBannerCopyIsMadeOncePerDigest) {
  LibraryFixture f;
  const std::string first = ssc_text("Song", {{"pump-single", 5}});
  const std::string path = f.add_song("Alpha", "song", first);
  build_library(f);
  build_library(f);  // a start with the cache up to date
  // The fixture's device keeps its calls as text. rfind from position 0 can match only at the
  // start, so this counts the calls whose text begins with resize_image, one for each banner copy
  // made.
  auto resizes = [&] {
    return std::count_if(f.device.calls.begin(), f.device.calls.end(),
                         [](const std::string& c) { return c.rfind("resize_image", 0) == 0; });
  };
  EXPECT_EQ(resizes(), 1);

  const std::string edited = ssc_text("Song (edited)", {{"pump-single", 6}});
  // The path stays the same and only the text changes, so the new section and the second banner
  // copy come from the digest.
  library_testing::write(path, edited);
  build_library(f);
  EXPECT_EQ(resizes(), 2);
  engine::IniFile cache = engine::IniFile::load(f.game.paths.cache_file());
  EXPECT_EQ(cache.read_string(engine::md5_hex(first), "title", ""), "Song");
  EXPECT_EQ(cache.read_string(engine::md5_hex(edited), "title", ""), "Song (edited)");
  EXPECT_EQ(cache.read_real(engine::md5_hex(edited), "smeter0", 0), 6);
}

TEST(SongCache, ABannerOutsideTheSongFolderMissingOrNoPlainPictureFileGivesNoPicture) {
  for (const std::string banner : {"../../../../private/secret.png", "/etc/passwd", "notfound", "", "missing.png",
                                   "fifo.png", "huge.png", "zero.png"}) {
    LibraryFixture f;
    // A real picture lies outside the channels, so the first name is not refused merely because
    // nothing is there. From channels/Alpha/song, four steps up lead through Alpha, channels and
    // Pellomira to the storage folder, and private/secret.png lies below that.
    library_testing::write(f.sd("private/secret.png"), library_testing::some_png());
    const std::string folder = f.channels() + "/Alpha/song/";
    engine::make_directories(folder);
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a build
    // that simply opened it would hang.
    ASSERT_EQ(::mkfifo((folder + "fifo.png").c_str(), 0644), 0);
    library_testing::write(folder + "huge.png", library_testing::some_png());
    // The file starts as a real picture and ends one byte over the limit, so its size is what must
    // refuse it.
    std::filesystem::resize_file(folder + "huge.png", library::picture_file_limit + 1);
    // A read from /dev/zero has no end, though the link's name looks like that of an ordinary
    // picture.
    std::filesystem::create_symlink("/dev/zero", folder + "zero.png");
    const std::string text = ssc_text("Song", {{"pump-single", 5}}, banner);
    f.add_song("Alpha", "song", text);
    build_library(f);
    engine::IniFile cache = engine::IniFile::load(f.game.paths.cache_file());
    EXPECT_EQ(cache.read_string(engine::md5_hex(text), "background", ""), "undefined") << banner;
    EXPECT_EQ(cache.read_string(engine::md5_hex(text), "banner", ""), "undefined") << banner;
  }
}

TEST(SongLibrary, ChannelsAndSongsGoInNameOrderAndOnlyPlayableSongsStay) {
  LibraryFixture f;
  f.add_song("beta", "b2", ssc_text("B2", {{"pump-double", 7}}));
  f.add_song("beta", "B1", ssc_text("B1", {{"pump-single", 3}}));
  f.add_song("Alpha", "a1", ssc_text("A1", {{"dance-single", 3}}));  // nothing the game plays
  f.add_song("Alpha", "a2", ssc_text("A2", {}));
  // Both files go into one folder, the later name first, so the expected A.ssc cannot come from
  // the order of adding.
  f.add_song("Gamma", "two", ssc_text("Second", {{"pump-single", 1}}), "z.ssc");
  f.add_song("Gamma", "two", ssc_text("First", {{"pump-single", 1}}), "A.ssc");
  library_testing::write(f.channels() + "/Gamma/not a song/readme.txt", "no chart here");
  library_testing::write(f.channels() + "/Gamma/cover.png",
                         library_testing::some_png("pictures/select/channel_ring.png"));
  library_testing::write(f.channels() + "/plain file.ssc", "not a channel");

  EXPECT_EQ(build_library(f), 3u);
  const auto& lib = f.game.library;
  // Letter case does not count in the order: by bytes "Gamma" would come before "beta". Alpha is
  // missing because neither of its songs has a chart the game plays, and a channel without songs
  // is not listed.
  EXPECT_EQ(lib.channel_names, (std::vector<std::string>{"beta", "Gamma"}));
  ASSERT_EQ(lib.channel_songs.size(), 2u);
  EXPECT_EQ(lib.channel_songs[0],
            (std::vector<std::string>{f.channels() + "/beta/B1/song.ssc", f.channels() + "/beta/b2/song.ssc"}));
  EXPECT_EQ(lib.channel_songs[1], (std::vector<std::string>{f.channels() + "/Gamma/two/A.ssc"}));
  ASSERT_EQ(lib.channel_pictures.size(), 2u);
  // Pictures share their index with channel_names, so a channel without one keeps an invalid entry
  // instead of shifting the others.
  EXPECT_FALSE(lib.channel_pictures[0].valid());  // the built-in channel picture is shown
  // The channel's own (360 wide), read at the size the carousel shows it.
  EXPECT_EQ(lib.channel_pictures[1].frame_width(), game::channel_picture_size);
  EXPECT_EQ(lib.channel_pictures[1].origin_x(), game::channel_picture_size / 2.0);
}

TEST(SongLibrary, PackFoldersOneLevelDownAreTheChannelsSongsAndDeeperOnesAreLoggedAsLeftOut) {
  LibraryFixture f;
  const std::string log = (f.root / "log.txt").string();
  engine::set_log_file(log);
  const std::string direct = f.add_song("Era", "Loose", ssc_text("Loose", {{"pump-single", 2}}));
  const std::string packed = f.add_song("Era", "Pack One/Inside", ssc_text("Inside", {{"pump-single", 3}}));
  const std::string second = f.add_song("Era", "Pack Two/Other", ssc_text("Other", {{"pump-double", 5}}));
  // Box sits where a pack's song folder would, so it is looked into and found to have no song
  // file; the song below it is not counted, which leaves 3.
  f.add_song("Era", "Pack Two/Box/Too Deep", ssc_text("Too Deep", {{"pump-single", 4}}));

  EXPECT_EQ(build_library(f), 3u);
  // The log target is set by a free function and outlives the fixture, so it is changed before the
  // ASSERT below, which can end the test early.
  engine::set_log_file("");
  ASSERT_EQ(f.game.library.channel_names, (std::vector<std::string>{"Era"}));
  EXPECT_EQ(f.game.library.channel_songs[0], (std::vector<std::string>{direct, packed, second}));
  const std::string lines = engine::read_file(log).value_or("");
  EXPECT_NE(
      lines.find(f.channels() + "/Era/Pack Two/Box holds no song file, and folders nested this deep are not read"),
      std::string::npos)
      << lines;
}

TEST(SongLibrary, OlderSmSongsAreListedBesideSscSongs) {
  LibraryFixture f;
  const std::string sm =
      "#TITLE:Old;\r\n#BPMS:0=120,8=240;\r\n#NOTES:\r\n     pump-single:\r\n     me:\r\n     Hard:\r\n"
      "     9:\r\n     0,0,0,0,0:\r\n10000\r\n00000\r\n00100\r\n00000\r\n;\r\n";
  // Both charts are dance-single, so the song is left out and the count below is 2, not 3.
  const std::string dance_sm =
      "#TITLE:Dance;\r\n#BPMS:0=120;\r\n#NOTES:\r\n dance-single:::1:0:\r\n1000\r\n;\r\n"
      "#NOTES:\r\n dance-single:::2:0:\r\n1000\r\n;\r\n";
  const std::string old_path = f.add_song("Mix", "old", sm, "old.sm");
  f.add_song("Mix", "dance", dance_sm, "dance.sm");
  f.add_song("Mix", "new", ssc_text("New", {{"pump-double", 4}}));
  f.add_song("Mix", "new", sm, "new.sm");  // the .ssc file of a folder is read, not its .sm

  EXPECT_EQ(build_library(f), 2u);
  ASSERT_EQ(f.game.library.channel_songs.size(), 1u);
  EXPECT_EQ(f.game.library.channel_songs[0], (std::vector<std::string>{f.channels() + "/Mix/new/song.ssc", old_path}));
  // The .sm song's digest is that of the file as stored; its chart is in the cache.
  const std::string digest = engine::md5_hex(sm);
  const engine::IniFile cache = engine::IniFile::load(f.game.paths.cache_file());
  EXPECT_EQ(cache.read_string(digest, "title", ""), "Old");
  EXPECT_EQ(cache.read_real(digest, "smeter0", 0), 9);
  // The file has 120 from beat 0 and 240 from beat 8; the cached value is the first.
  EXPECT_EQ(cache.read_real(digest, "displaybpm", 0), 120);
}

TEST(SongLibrary, TheReloadScreenEmptiesTheCacheAndRebuildsIt) {
  LibraryFixture f;
  const std::string old_song = ssc_text("Old", {{"pump-single", 2}});
  const std::string old_path = f.add_song("Alpha", "old", old_song);
  build_library(f);
  // The folder goes after its section and banner copy were made. An ordinary build keeps old
  // sections, so their absence at the end shows that the cache was emptied.
  std::filesystem::remove_all(std::filesystem::path(old_path).parent_path());
  const std::string new_song = ssc_text("New", {{"pump-single", 8}});
  f.add_song("Alpha", "new", new_song);
  // The song table and the selection are filled from the old song so that the reset after the yes
  // can be seen.
  f.game.song_table.add_song(library::song_from_cache(f.game, engine::md5_hex(old_song), old_path), old_path);
  f.game.selection.channel = 0;
  f.game.selection.song = 0;

  // The picker opens on "All channels"; the rebuild waits for a yes.
  f.engine.start("reload_songs");
  f.frames(1);
  // The answer is queued before the key press, ready for the question that enter brings up.
  f.engine.dialogs().script({false, ""});
  f.host.tap_key(engine::keys::enter);
  f.frames(3);
  EXPECT_EQ(f.engine.dialogs().history().back(), "Do you want to reload all the songs?");
  EXPECT_EQ(f.game.selection.channel, 0) << "no: nothing is touched";
  EXPECT_TRUE(engine::IniFile::load(f.game.paths.cache_file()).section_exists(engine::md5_hex(old_song)));
  f.engine.dialogs().script({true, ""});
  f.host.tap_key(engine::keys::enter);
  f.frames(3);
  // Selection and table are checked before waiting for the rebuild: they are cleared within these
  // few frames of the yes.
  EXPECT_EQ(f.game.selection.channel, -1);
  EXPECT_EQ(f.game.song_table.song_count(), 0u);
  // The rebuild is given frames until the screen changes to settings; the cache file is read only
  // after that.
  ASSERT_TRUE(f.run_until([&] { return f.engine.screen().name() == "settings"; }));
  engine::IniFile cache = engine::IniFile::load(f.game.paths.cache_file());
  EXPECT_FALSE(cache.section_exists(engine::md5_hex(old_song)));
  EXPECT_FALSE(engine::file_exists(f.game.paths.cache_folder() + "/" + engine::md5_hex(old_song) + ".jpg"));
  EXPECT_EQ(cache.read_string(engine::md5_hex(new_song), "title", ""), "New");
  EXPECT_EQ(f.game.library.all_song_files, (std::vector<std::string>{f.channels() + "/Alpha/new/song.ssc"}));
  EXPECT_EQ(f.engine.screen().name(), "settings");
}

}  // namespace
