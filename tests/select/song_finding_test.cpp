// Finding a song among many: the search line, the filter window and the order, favourites,
// the songs played last, the channel of all songs.
#include <algorithm>
#include <filesystem>

#include "engine/core/files.hpp"
#include "engine/core/md5.hpp"
#include "game/settings_file.hpp"
#include "library/cache_sections.hpp"
#include "library/reload_song.hpp"
#include "library/song_adding.hpp"
#include "select/channel_songs.hpp"
#include "select/filter_window.hpp"
#include "select/song_list.hpp"
#include "select_fixture.hpp"

namespace {

using select_testing::Charts;
using select_testing::SelectFixture;
using Row = selection::FilterWindow::Row;

struct FindingFixture : SelectFixture {
  // A song with its own artist, step author and display BPM.
  void song_by(const std::string& channel, const std::string& title, const std::string& artist, int bpm,
               const Charts& charts, const std::string& credit = "Maker") {
    std::string text = library_testing::ssc_text(title, charts);
    const auto swap = [&](const std::string& from, const std::string& to) {
      text.replace(text.find(from), from.size(), to);
    };
    swap("#ARTIST:Someone;", "#ARTIST:" + artist + ";");
    swap("#CREDIT:Maker;", "#CREDIT:" + credit + ";");
    swap("#BPMS:0.000=140.000;", "#BPMS:0.000=" + std::to_string(bpm) + ".000;");
    // Folders in the order the songs are made.
    const std::string folder = std::to_string(++made) + " " + title;
    add_song(channel, folder, text);
    library_testing::write(channels() + "/" + channel + "/" + folder + "/song.ogg", "not really music");
  }
  int made = 0;
  void type(const std::string& text) {
    host.type_text(text);
    frames(1);
  }
  // The titles or files of the song table, in its order.
  std::vector<std::string> table_titles() const {
    std::vector<std::string> titles;
    for (const chart::SongEntry& song : game.song_table.songs) titles.push_back(song.title);
    return titles;
  }
  std::vector<std::string> table_files() const {
    std::vector<std::string> files;
    for (const chart::SongEntry& song : game.song_table.songs) files.push_back(song.file);
    return files;
  }
  std::vector<std::string> shown_titles() {
    std::vector<std::string> titles;
    for (int n : wheel()->shown_songs()) titles.push_back(game.song_table.songs[static_cast<std::size_t>(n)].title);
    return titles;
  }
  // Both lower panels at once: a jump on the mat.
  void jump() {
    host.key_down('Z');
    host.key_down('C');
    frames(1);
    host.key_up('Z');
    host.key_up('C');
    frames(2);
  }
  selection::FilterWindow* filter() { return engine.screen().find<selection::FilterWindow>(); }
  // In the filter window: down to `row` from the first, into it, `steps` values on, and out.
  void set_row(Row row, int steps) {
    for (int r = 0; r < static_cast<int>(row); ++r) key('C');
    key('S');
    for (int k = 0; k < std::abs(steps); ++k) key(steps > 0 ? 'C' : 'Z');
    key('Q');
    for (int r = 0; r < static_cast<int>(row); ++r) key('Z');
  }
};

void make_four_songs(FindingFixture& f) {
  f.song_by("Mix", "Canção do Mar", "Élodie", 120, {{"pump-single", 4}, {"pump-double", 12}}, "Stepper");
  f.song_by("Mix", "Blue Sky", "Zed", 180, {{"pump-single", 14}});
  f.song_by("Mix", "Another Day", "Mara", 95, {{"pump-double", 21}});
  f.song_by("Mix", "Deep Blue", "Ana", 150, {{"pump-single", 9}, {"pump-single", 16}}, "Blue Feet");
}

TEST(SongSearch, FoldedTextIgnoresCaseAndAccents) {
  EXPECT_EQ(selection::folded("Canção ÉLAN Straße Øre"), "cancao elan strasse ore");
  EXPECT_EQ(selection::folded("夜 Noël"), "夜 noel");
}

TEST(SongSearch, LettersNarrowTheWheelBackspaceWidensItAndEscapeClearsIt) {
  FindingFixture f;
  make_four_songs(f);
  f.fill_library();
  f.open_selection();
  f.open_channel();
  f.type("blue");
  ASSERT_TRUE(f.wheel()->searching());
  // Title, artist or step author; every word must be found.
  EXPECT_EQ(f.shown_titles(), (std::vector<std::string>{"Blue Sky", "Deep Blue"}));
  f.type(" fe");
  EXPECT_EQ(f.shown_titles(), (std::vector<std::string>{"Deep Blue"}));
  EXPECT_EQ(f.game.song_table.songs[static_cast<std::size_t>(f.song_number())].title, "Deep Blue");
  f.key(engine::keys::backspace);
  f.key(engine::keys::backspace);
  EXPECT_EQ(f.wheel()->search_words(), "blue ");
  EXPECT_EQ(f.shown_titles().size(), 2u);
  f.key(engine::keys::escape);
  EXPECT_FALSE(f.wheel()->searching());
  EXPECT_EQ(f.shown_titles().size(), 4u);
  EXPECT_EQ(f.wheel()->stage(), selection::SongWheel::Stage::browsing);  // Escape closed only the line
  // Accents are ignored either way round.
  f.type("CANCAO");
  EXPECT_EQ(f.shown_titles(), (std::vector<std::string>{"Canção do Mar"}));
  f.type("x");
  EXPECT_TRUE(f.shown_titles().empty());
}

TEST(SongSearch, PanelLettersTypeWhileTheLineIsOpenAndEnterKeepsTheWords) {
  FindingFixture f;
  make_four_songs(f);
  f.fill_library();
  f.open_selection();
  f.open_channel();
  // A panel's letter does not open the line: it steps the panel.
  f.host.key_down('C');
  f.type("c");
  f.host.key_up('C');
  f.frames(25);
  EXPECT_FALSE(f.wheel()->searching());
  EXPECT_EQ(f.song_number(), 1);
  f.type("d");
  ASSERT_TRUE(f.wheel()->searching());
  // Now Z, Q, S, E, C type and the wheel stays where it is.
  for (char c : std::string("eeq")) {
    f.host.key_down(std::toupper(c));
    f.type(std::string(1, c));
    f.host.key_up(std::toupper(c));
    f.frames(1);
  }
  EXPECT_EQ(f.wheel()->search_words(), "deeq");
  EXPECT_EQ(f.wheel()->stage(), selection::SongWheel::Stage::browsing);
  f.key(engine::keys::backspace);
  EXPECT_EQ(f.shown_titles(), (std::vector<std::string>{"Deep Blue"}));
  f.key(engine::keys::enter);
  EXPECT_FALSE(f.wheel()->searching());
  EXPECT_EQ(f.wheel()->stage(), selection::SongWheel::Stage::browsing);  // Enter chose no style
  EXPECT_EQ(f.shown_titles(), (std::vector<std::string>{"Deep Blue"}));
  f.key('S', 20);  // the panels act again, on what was found
  EXPECT_EQ(f.wheel()->stage(), selection::SongWheel::Stage::level_choice);
}

struct FilterCase {
  const char* name;
  Row row;
  int steps;
  std::vector<std::string> titles;
};

TEST(FilterWindow, EveryFilterAndOrderIsSetWithThePanelsAlone) {
  const FilterCase cases[] = {
      {"single charts", Row::style, 1, {"Canção do Mar", "Blue Sky", "Deep Blue"}},
      {"double charts", Row::style, 2, {"Canção do Mar", "Another Day"}},
      {"levels from 14", Row::lowest_level, 14, {"Blue Sky", "Another Day", "Deep Blue"}},
      {"levels up to 9", Row::highest_level, 9, {"Canção do Mar", "Deep Blue"}},
      {"not played yet", Row::unplayed, 1, {"Another Day", "Deep Blue"}},
      {"best grade below A", Row::grade_below, 3, {"Canção do Mar", "Another Day", "Deep Blue"}},
      {"BPM from 150", Row::lowest_bpm, 10, {"Blue Sky", "Deep Blue"}},
      {"BPM up to 120", Row::highest_bpm, -19, {"Canção do Mar", "Another Day"}},
      {"by title", Row::order, 1, {"Another Day", "Blue Sky", "Canção do Mar", "Deep Blue"}},
      {"by artist", Row::order, 2, {"Deep Blue", "Canção do Mar", "Another Day", "Blue Sky"}},
      {"by BPM", Row::order, 3, {"Another Day", "Canção do Mar", "Deep Blue", "Blue Sky"}},
      {"by highest level", Row::order, 4, {"Canção do Mar", "Blue Sky", "Deep Blue", "Another Day"}},
      {"most played", Row::order, 5, {"Blue Sky", "Canção do Mar", "Another Day", "Deep Blue"}},
      {"recently played", Row::order, 6, {"Canção do Mar", "Blue Sky", "Another Day", "Deep Blue"}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    FindingFixture f;
    make_four_songs(f);
    f.fill_library();
    // Blue Sky was played twice (grade A), Canção once, later.
    const auto digest = [&](int song) {
      return f.game.library.known_digests.at(f.game.library.channel_songs[0][static_cast<std::size_t>(song)]).digest;
    };
    f.game.player_songs.records[digest(1)] = {2, 1000, "A"};
    f.game.player_songs.records[digest(0)] = {1, 2000, "B"};
    f.open_selection();
    f.open_channel();
    f.jump();
    ASSERT_NE(f.filter(), nullptr);
    EXPECT_EQ(f.song_number(), 0);  // the jump moved no song
    f.set_row(c.row, c.steps);
    EXPECT_EQ(f.shown_titles(), c.titles) << f.filter()->value_text(c.row);
    f.key('E');  // closes the window: the choice is kept
    EXPECT_EQ(f.filter(), nullptr);
    const game::SongListChoice chosen = f.game.settings.song_list;
    f.game.settings.song_list = {};
    game::read_settings(f.game);
    EXPECT_EQ(selection::song_list_summary(f.game.settings.song_list), selection::song_list_summary(chosen));
    EXPECT_FALSE(selection::song_list_summary(chosen).empty());
  }
}

TEST(FilterWindow, FOpensAndClosesItAndTheWheelIgnoresThePanelsMeanwhile) {
  FindingFixture f;
  make_four_songs(f);
  f.fill_library();
  f.open_selection();
  f.open_channel();
  f.key('F');
  ASSERT_NE(f.filter(), nullptr);
  f.key('C', 25);
  EXPECT_EQ(f.song_number(), 0);
  EXPECT_EQ(f.filter()->row(), Row::lowest_level);
  f.key('F');
  EXPECT_EQ(f.filter(), nullptr);
  ASSERT_NE(f.wheel(), nullptr);
}

TEST(Favourites, MarkedByF2OrTheSequenceListedInTheirChannelAndKeptAcrossARestart) {
  FindingFixture f;
  make_four_songs(f);
  f.song_by("Other", "Far Away", "Nobody", 130, {{"pump-single", 6}});
  f.fill_library();
  f.open_selection();
  EXPECT_EQ(f.carousel()->channels(), (std::vector<int>{0, 1, game::Selection::all_songs}));
  f.open_channel();
  f.key(engine::keys::f2);  // Canção do Mar
  f.key('C', 25);
  f.key('C', 25);
  // In the level choice, the lower panels in turn from the down-right one, three times.
  f.key('G', 20);  // Another Day has double charts only
  ASSERT_EQ(f.wheel()->stage(), selection::SongWheel::Stage::level_choice);
  for (char k : std::string("CZCZCZ")) f.key(k, 3);
  EXPECT_EQ(f.game.player_songs.favourites.size(), 2u);
  f.key('Q', 2);
  f.key('Q', 40);  // back to the carousel
  ASSERT_EQ(f.wheel(), nullptr);
  EXPECT_EQ(f.carousel()->channels(),
            (std::vector<int>{0, 1, game::Selection::all_songs, game::Selection::favourites}));
  auto favourites = selection::channel_song_files(f.game, game::Selection::favourites);
  ASSERT_EQ(favourites.size(), 2u);
  EXPECT_NE(favourites[0].find("Canção do Mar"), std::string::npos);
  EXPECT_NE(favourites[1].find("Another Day"), std::string::npos);
  // F2 again takes one out; a restart reads what is kept.
  f.game.player_songs = {};
  game::read_settings(f.game);
  EXPECT_EQ(f.game.player_songs.favourites.size(), 2u);
  selection::load_channel_songs(f.game, game::Selection::favourites);
  EXPECT_EQ(f.table_titles(), (std::vector<std::string>{"Canção do Mar", "Another Day"}));
}

TEST(Channels, AllSongsHoldsEveryChannelsSongsAndRecentlyPlayedTheLastStarted) {
  FindingFixture f;
  f.song_by("A", "A1", "X", 120, {{"pump-single", 2}});
  f.song_by("A", "A2", "X", 120, {{"pump-single", 3}});
  f.song_by("B", "B1", "X", 120, {{"pump-single", 4}});
  f.fill_library();
  selection::load_channel_songs(f.game, game::Selection::all_songs);
  EXPECT_EQ(f.table_titles(), (std::vector<std::string>{"A1", "A2", "B1"}));
  EXPECT_TRUE(selection::channel_song_files(f.game, game::Selection::recently_played).empty());
  f.game.selection.channel = game::Selection::no_channel;
  f.open_selection();
  // To "All songs", after the two folders, and start its last song.
  f.key('C', 25);
  f.key('C', 25);
  EXPECT_EQ(f.game.selection.shown_channel, game::Selection::all_songs);
  f.open_channel();
  f.key('Z', 25);
  f.key('S', 20);
  f.key('S', 2);
  f.key('S', 2);
  EXPECT_EQ(f.shown(), game::screens::song_selection);
  ASSERT_NE(f.engine.screen().find<ui::Fade>(), nullptr);
  const auto recent = selection::channel_song_files(f.game, game::Selection::recently_played);
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_NE(recent[0].find("/B/3 B1/"), std::string::npos) << recent[0];
  EXPECT_EQ(f.game.song_table.songs[static_cast<std::size_t>(f.song_number())].file, recent[0]);
  f.game.player_songs = {};
  game::read_settings(f.game);
  EXPECT_EQ(selection::channel_song_files(f.game, game::Selection::recently_played), recent);
}

TEST(Channels, RecentlyPlayedHoldsTheLastFiftyNewestFirst) {
  FindingFixture f;
  f.fill_library();
  for (int n = 0; n < 60; ++n) {
    const std::string path = "/songs/" + std::to_string(n) + ".ssc", digest = "d" + std::to_string(n);
    f.game.library.all_song_files.push_back(path);
    f.game.library.known_digests[path] = {digest, 1, 1};
    f.game.player_songs.records[digest] = {1, 100 + n, ""};
  }
  const auto recent = selection::channel_song_files(f.game, game::Selection::recently_played);
  ASSERT_EQ(recent.size(), selection::recent_song_count);
  EXPECT_EQ(recent.front(), "/songs/59.ssc");
  EXPECT_EQ(recent.back(), "/songs/10.ssc");
}

TEST(ChartDensity, TheLevelChoiceShowsTheChartsDensityFromTheCacheOrFromAnOlderSectionsFile) {
  FindingFixture f;
  f.song_by("Mix", "Dense", "X", 120, {{"pump-single", 4}, {"pump-single", 9}});
  f.fill_library();
  const std::string digest = f.game.library.known_digests.begin()->second.digest;
  const engine::IniFile& cache = f.game.library.cache.store();
  ASSERT_TRUE(cache.key_exists(digest, "sdensity1"));
  EXPECT_EQ(cache.read_string(digest, "sdensity0", "").substr(0, 6), "0;2;2,");  // one jump at the start
  f.open_selection();
  f.open_channel();
  f.key('S', 20);
  ASSERT_NE(f.wheel()->level_choice().density(), nullptr);
  EXPECT_EQ(f.wheel()->level_choice().density()->peak, 2);
  // A section written before densities were kept: the song file tells.
  f.game.library.cache.add_section(digest).delete_key(digest, "sdensity1");
  f.key('C', 14);
  ASSERT_EQ(f.game.selection.chart, 1);
  ASSERT_NE(f.wheel()->level_choice().density(), nullptr);
  EXPECT_EQ(f.wheel()->level_choice().density()->peak, 2);
}

TEST(ChannelReload, AJumpOnTheCarouselReadsTheShownChannelAgainAndNoOther) {
  FindingFixture f;
  f.song_by("A", "A1", "X", 120, {{"pump-single", 2}});
  f.song_by("B", "B1", "X", 120, {{"pump-single", 3}});
  f.song_by("B", "B2", "X", 120, {{"pump-single", 4}});
  f.fill_library();
  f.open_selection();
  f.open_channel();  // A is loaded: the reload must make the table be read again
  f.key('Q', 40);
  f.song_by("A", "A2", "X", 120, {{"pump-single", 5}});
  f.song_by("B", "B3", "X", 120, {{"pump-single", 6}});
  std::filesystem::remove_all(f.channels() + "/B/3 B2");
  f.key('C', 25);
  ASSERT_EQ(f.game.selection.shown_channel, 1);
  f.host.key_down('C');
  f.frames(3);  // the first foot starts a slide ...
  f.host.key_down('Z');
  f.frames(1);  // ... which the second one's landing stops
  f.host.key_up('C');
  f.host.key_up('Z');
  EXPECT_EQ(f.carousel()->reloading(), 1);
  f.frames(10);
  EXPECT_EQ(f.carousel()->reloading(), -1);
  EXPECT_EQ(f.game.selection.shown_channel, 1);
  const auto& songs = f.game.library.channel_songs;
  ASSERT_EQ(songs.size(), 2u);
  EXPECT_EQ(songs[0].size(), 1u);  // A is as it was
  ASSERT_EQ(songs[1].size(), 2u);
  EXPECT_NE(songs[1][1].find("B3"), std::string::npos);
  EXPECT_EQ(f.game.library.all_song_files.size(), 3u);
  EXPECT_EQ(f.game.selection.channel, game::Selection::no_channel);
  f.open_channel();
  EXPECT_EQ(f.table_titles(), (std::vector<std::string>{"B1", "B3"}));
}

TEST(ChannelReload, TheSettingsPickerReadsTheChosenChannelAgainAndNoOther) {
  FindingFixture f;
  f.song_by("A", "A1", "X", 120, {{"pump-single", 2}});
  f.song_by("B", "B1", "X", 120, {{"pump-single", 3}});
  f.song_by("B", "B2", "X", 120, {{"pump-single", 4}});
  f.fill_library();
  f.song_by("A", "A2", "X", 120, {{"pump-single", 5}});
  f.song_by("B", "B3", "X", 120, {{"pump-single", 6}});
  std::filesystem::remove_all(f.channels() + "/B/3 B2");
  f.engine.start(game::screens::reload_songs);
  f.frames(1);
  auto* picker = f.engine.screen().find<library::SongReload>();
  ASSERT_NE(picker, nullptr);
  ASSERT_EQ(picker->rows(), 3);  // All channels, A, B
  // The arrows and the lower panels move through the rows, round from the first to the last.
  f.key(engine::keys::up);
  EXPECT_EQ(picker->chosen_row(), 2);
  f.key('Z');
  EXPECT_EQ(picker->chosen_row(), 1);
  f.key('C');
  EXPECT_EQ(picker->chosen_row(), 2);

  // While start-up's songs are still being added, one channel cannot be read again.
  f.game.library.song_adding = std::make_shared<library::SongAdding>();
  f.key(engine::keys::enter);
  EXPECT_TRUE(picker->picking());
  EXPECT_NE(f.device.toasts.back().find("still being added"), std::string::npos);
  f.game.library.song_adding.reset();

  f.key(engine::keys::enter);
  EXPECT_EQ(picker->reloading_channel(), 1);
  for (int frame = 0; frame < 100 && f.shown() != game::screens::settings; ++frame) f.frames(1);
  ASSERT_EQ(f.shown(), game::screens::settings);
  const auto& songs = f.game.library.channel_songs;
  ASSERT_EQ(songs.size(), 2u);
  EXPECT_EQ(songs[0].size(), 1u) << "A is as it was";
  ASSERT_EQ(songs[1].size(), 2u);
  EXPECT_NE(songs[1][1].find("B3"), std::string::npos);
  EXPECT_EQ(f.game.library.all_song_files.size(), 3u);
  EXPECT_EQ(f.device.toasts.back(), "B is read again: 2 songs");
}

TEST(ChannelReload, OnATouchScreenATapChoosesARowAndASecondTapReloadsIt) {
  FindingFixture f;
  f.host.set_touch_screen(true);
  f.song_by("A", "A1", "X", 120, {{"pump-single", 2}});
  f.song_by("B", "B1", "X", 120, {{"pump-single", 3}});
  f.fill_library();
  f.song_by("B", "B2", "X", 120, {{"pump-single", 4}});
  f.engine.start(game::screens::reload_songs);
  f.frames(1);
  auto* picker = f.engine.screen().find<library::SongReload>();
  ASSERT_NE(picker, nullptr);
  // The rows are 32 high from y 134: All channels, A, B.
  f.tap(480, 150 + 32);
  EXPECT_EQ(picker->chosen_row(), 1);
  f.tap(480, 150 + 2 * 32);
  EXPECT_EQ(picker->chosen_row(), 2) << "a tap on another row only moves the choice";
  EXPECT_TRUE(picker->picking());
  f.tap(900, 150 + 2 * 32);
  f.tap(480, 150 + 3 * 32);
  EXPECT_TRUE(picker->picking()) << "taps beside the rows or below the last do nothing";

  f.engine.dialogs().script({false, ""});
  f.tap(480, 150);
  f.tap(480, 150);
  f.frames(2);
  ASSERT_FALSE(f.engine.dialogs().history().empty());
  EXPECT_EQ(f.engine.dialogs().history().back(), "Do you want to reload all the songs?");
  EXPECT_TRUE(picker->picking()) << "no: nothing is read again";

  f.tap(480, 150 + 2 * 32);
  f.tap(480, 150 + 2 * 32);
  EXPECT_EQ(picker->reloading_channel(), 1);
  ASSERT_TRUE(f.run_until([&] { return f.shown() == game::screens::settings; }, 100));
  EXPECT_EQ(f.device.toasts.back(), "B is read again: 2 songs");
}

TEST(SongAdding, AnOpenWheelGainsTheSongsReadWhileItIsShownAndStaysOnItsSong) {
  struct Case {
    game::SongOrder order;
    bool recently_played;  // the wheel of the songs played last instead of the folder's
  };
  for (const Case c : {Case{game::SongOrder::folder, false}, Case{game::SongOrder::title, false},
                       Case{game::SongOrder::folder, true}}) {
    SCOPED_TRACE(static_cast<int>(c.order) + (c.recently_played ? 10 : 0));
    FindingFixture f;
    // Titles in the opposite order to the folders: in title order the songs read later
    // come before those the wheel opened with. Every third song was played, the later
    // ones last, so that they too come first among the songs played last.
    for (int n = 0; n < 120; ++n) {
      const std::string title = "T" + std::to_string(2000 - n);
      f.song_by("Mix", title, "X", 120, {{"pump-single", 1 + n % 20}});
      const auto text = engine::read_file(f.channels() + "/Mix/" + std::to_string(f.made) + " " + title + "/song.ssc");
      ASSERT_TRUE(text);
      if (n % 3 == 0) f.game.player_songs.records[engine::md5_hex(*text)].last_played = 1000 + n;
    }
    library::scan_channels(f.game, f.channels());
    library::SongAdding::start(f.game);
    f.game.settings.song_list.order = c.order;
    f.open_selection();
    if (c.recently_played) f.key('C', 25);
    f.open_channel();
    ASSERT_NE(f.wheel(), nullptr);
    ASSERT_EQ(f.game.selection.channel, c.recently_played ? game::Selection::recently_played : 0);
    ASSERT_TRUE(f.game.library.adding_songs());
    f.key('C', 20);
    f.key('C', 20);
    const std::string on = f.game.song_table.songs[static_cast<std::size_t>(f.song_number())].file;
    for (int frame = 0; frame < 600 && f.game.library.adding_songs(); ++frame) f.frames(1);
    f.frames(20);
    const std::vector<std::string> files = selection::channel_song_files(f.game, f.game.selection.channel);
    ASSERT_EQ(files.size(), c.recently_played ? 40u : 120u);
    EXPECT_EQ(f.table_files(), files);
    EXPECT_EQ(f.game.song_table.songs[static_cast<std::size_t>(f.song_number())].file, on)
        << "the cursor keeps its song";
    // Every song, in the wheel's order: the channel's or the titles'.
    std::vector<std::string> expected;
    for (const std::string& path : files) {
      const std::string folder = std::filesystem::path(path).parent_path().filename().string();
      expected.push_back(folder.substr(folder.find(' ') + 1));
    }
    if (c.order == game::SongOrder::title) std::sort(expected.begin(), expected.end());
    EXPECT_EQ(f.shown_titles(), expected);
  }
}

// The songs played last are loaded again in another order as more are read: a song number
// the level choice knew before then belongs to another song, whose chart it reads anew.
TEST(SongAdding, AfterTheSongsAreLoadedInAnotherOrderTheLevelChoiceReadsTheChartOfTheSongShown) {
  FindingFixture f;
  // Each song its own tempo, so that each chart has its own identity. Every third song was
  // played, the later ones last, so that they come first once they are read.
  for (int n = 0; n < 120; ++n) {
    const std::string title = "T" + std::to_string(n);
    f.song_by("Mix", title, "X", 100 + n, {{"pump-single", 1 + n % 20}});
    const auto text = engine::read_file(f.channels() + "/Mix/" + std::to_string(f.made) + " " + title + "/song.ssc");
    ASSERT_TRUE(text);
    if (n % 3 == 0) f.game.player_songs.records[engine::md5_hex(*text)].last_played = 1000 + n;
  }
  library::scan_channels(f.game, f.channels());
  library::SongAdding::start(f.game);
  f.open_selection();
  f.key('C', 25);
  f.open_channel();
  ASSERT_EQ(f.game.selection.channel, game::Selection::recently_played);
  ASSERT_TRUE(f.game.library.adding_songs());
  // The last of the songs read so far, which those read later push further on.
  f.key('Z', 25);
  const int number = f.song_number();
  const std::string file = f.game.song_table.songs[static_cast<std::size_t>(number)].file;
  f.key('S', 20);
  const std::string before = f.wheel()->level_choice().chart_identity();
  f.key('Q', 30);
  for (int frame = 0; frame < 600 && f.game.library.adding_songs(); ++frame) f.frames(1);
  f.frames(20);
  ASSERT_NE(f.game.song_table.songs[static_cast<std::size_t>(number)].file, file) << "another song has its number now";
  for (int step = 0; step < 60 && f.song_number() != number; ++step) f.key('Z', 20);
  ASSERT_EQ(f.song_number(), number);
  f.key('S', 20);
  const std::string shown = library::chart_identity(f.game, static_cast<std::size_t>(number), game::Style::single, 0);
  ASSERT_NE(shown, before);
  EXPECT_EQ(f.wheel()->level_choice().chart_identity(), shown);
}

TEST(SongAdding, OnAScreenTheTitleOpensAtOnceAndTheChannelsFillWhileTheGameGoesOn) {
  FindingFixture f;
  for (int n = 0; n < 40; ++n)
    f.song_by(n % 2 ? "Odd" : "Even", "Song " + std::to_string(n), "X", 120, {{"pump-single", 1 + n % 20}});
  f.song_by("Odd", "Dance only", "X", 120, {{"dance-single", 3}});
  library_testing::write(f.settings_path(), "[settings]\nfirst_time=1\n");
  f.game.library.tunes.clear();  // no original tunes to check
  f.host.set_real_time(true);
  f.engine.start(game::screens::startup);
  for (int frame = 0; frame < 600 && f.shown() != game::screens::title; ++frame) f.frames(1);
  ASSERT_EQ(f.shown(), game::screens::title);
  EXPECT_EQ(f.game.library.songs_listed, 41u);
  for (int frame = 0; frame < 1200 && f.game.library.adding_songs(); ++frame) f.frames(1);
  ASSERT_FALSE(f.game.library.adding_songs());
  EXPECT_EQ(f.game.library.songs_read, 41u);
  EXPECT_EQ(f.game.library.all_song_files.size(), 40u);  // the dance chart's song is left out
  // The empty folder of the original tunes stays listed; the carousel does not offer it.
  ASSERT_EQ(f.game.library.channel_names, (std::vector<std::string>{"Even", "Odd", "OriginalTunes"}));
  // In the listing's order, as a start that reads every song first gives them.
  std::vector<std::string> odd = library::song_files_of_channel(f.channels() + "/Odd");
  odd.erase(std::remove_if(odd.begin(), odd.end(), [](const std::string& p) { return p.find("Dance") != p.npos; }),
            odd.end());
  EXPECT_EQ(f.game.library.channel_songs[1], odd);
  EXPECT_EQ(odd.size(), 20u);
  f.open_selection();
  EXPECT_EQ(f.carousel()->channels(), (std::vector<int>{0, 1, game::Selection::all_songs}));
}

}  // namespace
