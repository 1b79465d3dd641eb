// The channel carousel and the song wheel, driven by the panels' keys.
#include <filesystem>

#include "select_fixture.hpp"

namespace {

using select_testing::SelectFixture;
using Stage = selection::SongWheel::Stage;

// A single channel fills both carousel slots checked here, and a slide moves from channel 0 to
// channel 0. The wheel does the same with one song: its five banner slots all hold song 0, and a
// step leaves the song number at 0.
TEST(ChannelCarousel, OneChannelSlidesOntoItselfAndOpensItsOnlySong) {
  SelectFixture f;
  f.song("Alpha", "Only", {{"pump-single", 4}});
  f.fill_library();
  f.open_selection();
  // The keys that follow are meant for a carousel at rest, so the test stops here if the intro is
  // still running.
  ASSERT_TRUE(f.carousel()->intro_done());
  EXPECT_EQ(f.carousel()->slot_channel(0), 0);
  EXPECT_EQ(f.carousel()->slot_channel(2), 0);
  f.key('C', 25);
  EXPECT_EQ(f.game.selection.shown_channel, 0);
  f.open_channel();
  ASSERT_NE(f.wheel(), nullptr);
  EXPECT_EQ(f.game.song_table.song_count(), 1u);
  for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(f.wheel()->banners().song(slot), 0);
  f.key('C', 20);
  EXPECT_EQ(f.song_number(), 0);
}

// With A, B and C as channels 0, 1 and 2, the row is a ring of four with "All songs" between C and
// A. The shown channel goes from 0 left to "All songs", left to 2, then right over "All songs"
// back to 0. If the press made during the first slide counted, the first check would find 2.
TEST(ChannelCarousel, SlidesWrapRoundAndIgnorePressesDuringASlide) {
  SelectFixture f;
  for (const char* channel : {"A", "B", "C"}) f.song(channel, std::string("Song ") + channel, {{"pump-single", 2}});
  f.fill_library();
  f.open_selection();
  f.key('Z', 3);
  f.key('Z', 25);  // during the slide: nothing
  // "All songs" comes after the folders.
  EXPECT_EQ(f.game.selection.shown_channel, game::Selection::all_songs);
  f.key('Z', 25);
  EXPECT_EQ(f.game.selection.shown_channel, 2);
  f.key(engine::keys::right, 25);
  f.key(engine::keys::right, 25);
  EXPECT_EQ(f.game.selection.shown_channel, 0);
  f.key('Q', 2);
  EXPECT_EQ(f.shown(), game::screens::main_menu);
}

// Without channels there is nothing to open, so Enter leaves the wheel null even after 40 frames,
// while Escape still leads to the main menu.
TEST(ChannelCarousel, AnEmptyLibrarySaysWhereSongsGoAndBackLeaves) {
  SelectFixture f;
  f.fill_library();
  f.open_selection();
  EXPECT_TRUE(f.carousel()->library_empty());
  f.key(engine::keys::enter, 40);
  EXPECT_EQ(f.wheel(), nullptr);
  f.key(engine::keys::escape, 2);
  EXPECT_EQ(f.shown(), game::screens::main_menu);
}

// Follows the song number through three openings. Channel 0 is opened and stepped to song 1, and
// reopening it finds song 1 again. Opening channel 1 then starts at song 0, since a number kept
// from A would point past B's single song. The last check confirms that the table now holds B's
// songs.
TEST(ChannelCarousel, OpeningKeepsTheSongOfTheLoadedChannelAndResetsItForAnother) {
  SelectFixture f;
  f.song("A", "A1", {{"pump-single", 2}});
  f.song("A", "A2", {{"pump-single", 3}});
  f.song("B", "B1", {{"pump-single", 4}});
  f.fill_library();
  // A best of A2 kept in settings.dat shows in the table.
  const std::string a2 = f.game.library.known_digests.at(f.game.library.channel_songs[0][1]).digest;
  // The best is stored under the digest of the song file and must be written before the channel
  // opens, because the check below reads it from the song table and not from the settings.
  ASSERT_TRUE(game::write_local_best(f.game, a2, 123456));
  f.open_selection();
  f.open_channel();
  EXPECT_EQ(f.game.song_table.songs[1].local_score, 123456);
  f.key('C', 25);
  EXPECT_EQ(f.song_number(), 1);
  f.key('Q', 30);  // close the wheel; the row comes back
  EXPECT_EQ(f.wheel(), nullptr);
  f.open_channel();
  EXPECT_EQ(f.song_number(), 1);
  f.key('Q', 30);
  f.key('C', 25);
  f.open_channel();
  EXPECT_EQ(f.game.selection.channel, 1);
  EXPECT_EQ(f.song_number(), 0);
  EXPECT_EQ(f.game.song_table.songs[0].title, "B1");
}

// The library is filled while the file says "Tune" at level 2, and the file is rewritten before
// the channel opens. The table must show the new title and level 7, so what the first reading
// found may not be reused for a changed file.
TEST(ChannelCarousel, AChangedSongFileIsReadAgainWhenItsChannelOpens) {
  SelectFixture f;
  const std::string path = f.song("A", "Tune", {{"pump-single", 2}});
  f.fill_library();
  library_testing::write(path, library_testing::ssc_text("Tune Remixed", {{"pump-single", 7}}));
  // The rewrite can come so soon after the first reading that both get the same file time. Moving
  // the time five seconds on makes the change visible whatever the file system's resolution.
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
  f.open_selection();
  f.open_channel();
  EXPECT_EQ(f.game.song_table.songs[0].title, "Tune Remixed");
  EXPECT_EQ(f.game.song_table.songs[0].single_meters, std::vector<double>{7});
}

// Leaves for the main menu with song 1 chosen and comes back. The second visit makes no
// open_channel() call, so the wheel found there was opened by the screen itself, from the
// selection kept in the game state.
TEST(ChannelCarousel, AfterASongTheScreenOpensTheWheelOnTheSameSong) {
  SelectFixture f;
  for (const char* s : {"S1", "S2", "S3"}) f.song("A", s, {{"pump-single", 2}});
  f.fill_library();
  f.open_selection();
  f.open_channel();
  f.key('C', 25);
  ASSERT_EQ(f.song_number(), 1);
  f.engine.goto_screen(game::screens::main_menu);
  f.frames(2);
  f.open_selection();
  f.frames(10);
  ASSERT_NE(f.wheel(), nullptr);
  EXPECT_EQ(f.song_number(), 1);
}

// Channel and category count as the same name when they differ just in case, spaces or
// underscores. The left title then takes the category's word spacing, so "ORIGINALTUNES" becomes
// "ORIGINAL TUNES", and the right one stays empty. Different names appear on both sides in
// capitals.
TEST(TopBar, AFolderNamedAfterItsCategoryIsNamedOnce) {
  const struct {
    const char *channel, *category, *left, *right;
  } cases[] = {
      {"ORIGINALTUNES", "Original Tunes", "ORIGINAL TUNES", ""},
      {"original_tunes", "ORIGINAL TUNES", "ORIGINAL TUNES", ""},
      {"Arcade", "Test", "ARCADE", "TEST"},
      {"All songs", "Original Tunes", "ALL SONGS", "ORIGINAL TUNES"},
      {"Arcade", "", "ARCADE", ""},
  };
  for (const auto& c : cases) {
    const selection::TopBarTitles titles = selection::top_bar_titles(c.channel, c.category);
    EXPECT_EQ(titles.left, c.left) << c.channel << " / " << c.category;
    EXPECT_EQ(titles.right, c.right) << c.channel << " / " << c.category;
  }
}

// Slots 0 and 4 lie two steps either side of the middle slot 2. With two songs, two steps from
// song 0 lead back to song 0, and one step to the left is -1, which has to wrap to song 1 and not
// stay negative.
TEST(SongWheel, TwoSongsShowTheCurrentOneTwoStepsAway) {
  SelectFixture f;
  f.song("A", "One", {{"pump-single", 2}});
  f.song("A", "Two", {{"pump-single", 3}});
  f.fill_library();
  f.open_selection();
  f.open_channel();
  EXPECT_EQ(f.wheel()->banners().song(0), 0);
  EXPECT_EQ(f.wheel()->banners().song(4), 0);
  EXPECT_EQ(f.wheel()->banners().song(1), 1);
}

// The song number changes when a slide ends, so it is still 0 five frames after the first press.
// The second press is added to the slide under way instead of being dropped as in the channel
// carousel, which gives 2. Three steps back then go 1, 0, 3.
TEST(SongWheel, ASecondPressDuringASlideAdvancesTwoSongs) {
  SelectFixture f;
  for (const char* s : {"S1", "S2", "S3", "S4"}) f.song("A", s, {{"pump-single", 2}});
  f.fill_library();
  f.open_selection();
  f.open_channel();
  f.key('C', 5);
  EXPECT_EQ(f.song_number(), 0);
  f.key('C', 30);
  EXPECT_EQ(f.song_number(), 2);
  f.key('Z', 30);
  EXPECT_EQ(f.song_number(), 1);
  f.key('Z', 30);
  f.key('Z', 30);
  EXPECT_EQ(f.song_number(), 3);  // wrapped round from 0
}

// Held from the first press of a new wheel: the song moves at the end of the first slide,
// then 0.8 s after the press, 0.6 s later, and every 0.2 s from then on.
TEST(SongWheel, HoldRepeatTimings) {
  SelectFixture f;
  for (int i = 0; i < 30; ++i) f.song("A", "Song " + std::to_string(100 + i), {{"pump-single", 2}});
  f.fill_library();
  f.open_selection();
  f.open_channel();
  // The key is pressed without a release, unlike the taps of the other tests, so the repeats have
  // time to start.
  f.host.key_down('C');
  std::vector<int> steps;
  int last = f.song_number();
  // Frames are counted from 1 and run one at a time, so each number kept is the exact frame in
  // which the song changed.
  for (int frame = 1; frame <= 120; ++frame) {
    f.frames(1);
    if (f.song_number() != last) steps.push_back(frame);
    last = f.song_number();
  }
  // The press is seen in frame 1: the slide ends 18 frames later, the repeats come at
  // 48, 48 + 36, then every 12 frames; a repeat's slide moves in its own frame already.
  EXPECT_EQ(steps, (std::vector<int>{19, 49, 66, 85, 97, 109}));
  f.host.key_up('C');
  f.frames(1);
  // This is read in frame 121. The last repeat came in frame 109, and a slide as long as the one
  // from 49 to 66 ends in frame 126, so one step is still due after the release.
  const int held_to = f.song_number();
  f.frames(40);
  EXPECT_EQ(f.song_number(), held_to + 1);  // the slide under way still finishes its step
}

TEST(SongWheel, Meter99ShowsAsQuestionMarksInTheCellsAndTheCarousel) {
  SelectFixture f;
  f.song("A", "Mystery", {{"pump-single", 99}, {"pump-double", 99}, {"pump-single", 5}});
  f.fill_library();
  f.open_selection();
  f.open_channel();
  EXPECT_EQ(f.wheel()->levels().single_levels, (std::vector<std::string>{"??", "5"}));
  EXPECT_EQ(f.wheel()->levels().double_levels, (std::vector<std::string>{"??"}));
  f.key('G', 20);
  EXPECT_EQ(f.wheel()->level_choice().level_cell_text(0), "??");
}

TEST(SongWheel, TwentyChartsFillTheTwelveCellsWithTheFirstTwelve) {
  SelectFixture f;
  select_testing::Charts charts;
  for (int i = 1; i <= 20; ++i) charts.push_back({"pump-single", i});
  f.song("A", "Many", charts);
  f.fill_library();
  f.open_selection();
  f.open_channel();
  // The cells are revealed over time, so the count is read after the reveal has had 30 frames.
  f.frames(30);
  // The count stops at 11 with twelve cells full, while the list of levels below keeps all 20
  // charts.
  EXPECT_EQ(f.wheel()->revealed_cells(), 11);
  EXPECT_EQ(f.wheel()->levels().single_levels.size(), 20u);
  EXPECT_TRUE(f.engine.save_screenshot((f.root / "cells.png").string()));
}

// The closing wheel lives on for some frames, and a tap on the style button in that time must not
// turn the closing into a level choice. Afterwards the wheel is gone and the channel carousel
// takes keys again.
TEST(SongWheel, TheUpperPanelsCloseTheWheelAndButtonTapsDuringTheClosingDoNothing) {
  SelectFixture f;
  f.song("A", "Song", {{"pump-single", 2}});
  f.fill_library();
  f.open_selection();
  f.open_channel();
  f.key('E', 1);
  EXPECT_EQ(f.wheel()->stage(), Stage::closing);
  f.tap(240, 460);
  EXPECT_EQ(f.wheel()->stage(), Stage::closing);
  f.frames(20);
  EXPECT_EQ(f.wheel(), nullptr);
  f.frames(30);
  EXPECT_TRUE(f.carousel()->selecting());
}

TEST(SongWheel, APreviewPlaysFromTheSampleStartAndStopsOnASlide) {
  SelectFixture f;
  f.song("A", "One", {{"pump-single", 2}});
  f.song("A", "Two", {{"pump-single", 2}});
  f.fill_library();
  f.open_selection();
  f.open_channel();
  f.frames(40);
  const std::string music = f.game.song_table.songs[0].music;
  EXPECT_NE(std::find(f.device.calls.begin(), f.device.calls.end(), "play_sound " + music + " 12500.000000"),
            f.device.calls.end());
  // With the earlier calls cleared, the first entry is what the key press caused, and the sound
  // has to stop within one frame of it.
  f.device.calls.clear();
  f.key('C', 1);
  EXPECT_EQ(f.device.calls.front(), "stop_sound");
}

TEST(SongWheel, ASongWithoutItsMusicFileIsRefusedWithAToastNamingIt) {
  SelectFixture f;
  f.song("A", "Silent", {{"pump-single", 2}});
  f.fill_library();
  // Removed after the library was filled, so the song is still listed and the wheel can open on
  // it.
  std::filesystem::remove(f.channels() + "/A/Silent/song.ogg");
  f.open_selection();
  f.open_channel();
  f.frames(60);
  // rfind with position 0 gives 0 just for a call that begins with "play_sound", so this loop
  // proves that no preview started.
  for (const auto& call : f.device.calls) EXPECT_NE(call.rfind("play_sound", 0), 0u) << call;
  // The first press enters the level choice and the next two are the start taps. A start that was
  // accepted would have put a Fade on the screen.
  f.key('S', 20);
  f.key('S', 1);
  f.key('S', 30);
  EXPECT_EQ(f.engine.screen().find<ui::Fade>(), nullptr);
  ASSERT_FALSE(f.device.toasts.empty());
  EXPECT_NE(f.device.toasts.back().find(f.channels() + "/A/Silent/song.ogg"), std::string::npos);
}

}  // namespace
