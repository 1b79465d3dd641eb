// The original tune packs: the table of digests, the check at every start, and the download
// of a missing pack over real HTTP with the restart of start-up after it.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/ini.hpp"
#include "library/library_loader.hpp"
#include "library_fixture.hpp"
#include "support/game_server.hpp"
#include "ui/fade.hpp"

namespace {

using library::LibraryLoader;
using library_testing::LibraryFixture;
using library_testing::Pack;
using library_testing::PackServer;

// The codes must run without a gap in table order, from PM001 at index 0. Two packs stand for the
// music names: the title with .ogg for PM001, with .mp3 for PM003.
TEST(PackTable, TheReleasedTableNamesTheSevenPacksWithTheirMusicFiles) {
  const auto& tunes = game::released_tunes();
  ASSERT_EQ(tunes.size(), 7u);
  for (size_t k = 0; k < tunes.size(); ++k) {
    EXPECT_EQ(tunes[k].code, "PM00" + std::to_string(k + 1));
    EXPECT_FALSE(tunes[k].title.empty());
  }
  EXPECT_EQ(tunes[0].music_file(), tunes[0].title + ".ogg");
  EXPECT_EQ(tunes[2].music_file(), tunes[2].title + ".mp3");
}

TEST(PackTable, LinesThatCannotBeUsedAreReportedAndLeftOut) {
  const std::string good = "0123456789abcdef0123456789abcdef";
  std::vector<std::string> problems;
  // Of three rows only PM002 can be used. The title "../One" is refused, as file names are built
  // from titles and this one would lead out of the pack's folder, and PM003 has a chart digest
  // that is none. Line ends of both kinds are mixed in on purpose.
  auto tunes = game::parse_pack_table(
      "# comment\ncode\ttitle\tchart_md5\tpicture_md5\tmusic_md5\r\n"
      "PM002\tTwo\t" +
          good + "\t" + good + "\t" + good +
          "\r\n"
          "PM001\t../One\t" +
          good + "\t" + good + "\t" + good +
          "\n"
          "PM003\tThree\tnot-a-digest\t" +
          good + "\t" + good + "\n",
      problems);
  ASSERT_EQ(tunes.size(), 1u);
  EXPECT_EQ(tunes[0].title, "Two");
  EXPECT_EQ(tunes[0].music_ext, ".ogg");
  // Two problems for two bad rows: the comment and the heading line are passed over without a
  // report.
  EXPECT_EQ(problems.size(), 2u);
  problems.clear();
  // A row with too few columns is a problem too, and does not stop the parser.
  EXPECT_TRUE(game::parse_pack_table("PM001\tOne\n", problems).empty());
  EXPECT_EQ(problems.size(), 1u);
}

// One state of three installed packs and what the check must make of it. Packs are named by their
// index, so 1 means PM002.
struct CheckCase {
  const char* name;
  std::function<void(LibraryFixture&, std::vector<Pack>&)> change;
  // One entry for each pack in table order, false where the pack has to be fetched.
  std::vector<bool> present;
  std::vector<std::pair<const char*, int>> messages;  // what was altered, in which pack
  std::vector<int> emptied;                           // packs whose folder was emptied
};

// The file stays in place with other bytes, so the pack counts as altered and not as missing.
void alter(LibraryFixture& f, const Pack& p, const std::string& file) {
  library_testing::write(f.pack_folder(p.tune) + "/" + file, "something else");
}

TEST(PackCheck, FindsMissingAndAlteredPacksAndStopsAtTheFirstAltered) {
  // A missing file and an altered one are treated differently. A missing one only marks its pack
  // as absent. An altered one also empties the folder and ends the check, so later packs stay
  // marked as present without having been looked at. Altered pictures and music are reported to
  // the player, an altered chart is not.
  const std::vector<CheckCase> cases = {
      {"all in order", [](auto&, auto&) {}, {true, true, true}, {}, {}},
      {"pack folder missing",
       [](LibraryFixture& f, std::vector<Pack>& p) { std::filesystem::remove_all(f.pack_folder(p[1].tune)); },
       {true, false, true},
       {},
       {}},
      {"altered chart, silently; the packs after it wait",
       [](LibraryFixture& f, std::vector<Pack>& p) {
         // Both packs are damaged, but only the first is marked and emptied. The second keeps its
         // true and its files, which shows that the check stopped.
         alter(f, p[0], p[0].tune.chart_file());
         alter(f, p[1], p[1].tune.picture_file());
       },
       {false, true, true},
       {},
       {0}},
      {"altered picture",
       [](LibraryFixture& f, std::vector<Pack>& p) { alter(f, p[1], p[1].tune.picture_file()); },
       {true, false, true},
       {{"picture", 1}},
       {1}},
      {"altered music",
       [](LibraryFixture& f, std::vector<Pack>& p) { alter(f, p[2], p[2].tune.music_file()); },
       {true, true, false},
       {{"music", 2}},
       {2}},
      {"chart missing, the others still examined",
       [](LibraryFixture& f, std::vector<Pack>& p) {
         // The missing chart does not end the look at this pack: the altered music after it is
         // still found, reported and answered by emptying the folder.
         std::filesystem::remove(f.pack_folder(p[0].tune) + "/" + p[0].tune.chart_file());
         alter(f, p[0], p[0].tune.music_file());
       },
       {false, true, true},
       {{"music", 0}},
       {0}},
      {"chart missing alone: no message, nothing emptied",
       [](LibraryFixture& f, std::vector<Pack>& p) {
         std::filesystem::remove(f.pack_folder(p[0].tune) + "/" + p[0].tune.chart_file());
       },
       {false, true, true},
       {},
       {}},
  };
  for (const CheckCase& c : cases) {
    LibraryFixture f;
    std::vector<Pack> packs = {Pack::make(1), Pack::make(2), Pack::make(3)};
    for (const Pack& p : packs) {
      f.install(p);
      // The check goes through this list in order, so the order of adding decides which altered
      // pack is met first.
      f.game.library.tunes.push_back(p.tune);
    }
    c.change(f, packs);
    library::PackCheck check = library::check_original_tunes(f.game);
    EXPECT_EQ(check.present, c.present) << c.name;
    std::vector<std::string> messages;
    for (const auto& [what, k] : c.messages) messages.push_back(library::altered_tune_message(what, packs[k].tune));
    EXPECT_EQ(f.engine.dialogs().history(), messages) << c.name;
    std::vector<std::string> cleaned;
    for (int k : c.emptied) cleaned.push_back("clean_dir " + f.pack_folder(packs[k].tune));
    // Works on a copy reduced to the emptied folders. Comparing the whole list also catches a
    // folder emptied twice or one that should have been left alone.
    std::vector<std::string> calls = f.device.calls;
    std::erase_if(calls, [](const std::string& call) { return call.rfind("clean_dir ", 0) != 0; });
    EXPECT_EQ(calls, cleaned) << c.name;
    for (int k : c.emptied)
      EXPECT_TRUE(engine::list_directory(f.pack_folder(packs[k].tune), engine::Entries::files).empty()) << c.name;
  }
}

// Null when the current screen has no loader, as after the change to another screen.
LibraryLoader* loader(LibraryFixture& f) { return f.engine.screen().find<LibraryLoader>(); }

// The loader has handed over: to the fade into the tutorial on the first run (the loader
// stays until the fade changes the screen), or to another screen.
bool handed_over(LibraryFixture& f) {
  LibraryLoader* l = loader(f);
  // The screen's name is tested first. While it is still "startup" the loader may be null, so the
  // pointer is tested before it is used.
  return f.engine.screen().name() != "startup" || (l && l->handed_over());
}

// PM001 is installed and PM002 is not. The path is: wait, check, download, unpack, start the
// start-up screen again, check once more, hand over.
TEST(TuneDownload, AMissingPackIsFetchedStartUpRunsAgainAndTheNextCheckIsClean) {
  LibraryFixture f;
  PackServer server;
  const Pack one = Pack::make(1), two = Pack::make(2);
  f.install(one);
  f.game.library.tunes = {one.tune, two.tune};
  server.put("PM002", library_testing::make_zip((f.root / "PM002.zip").string(), two.entries()));
  f.game.paths.server = server.url();

  f.engine.start("startup");
  // One frame short of the 60 that make up the second of waiting, so no request may have been sent
  // yet.
  f.frames(59);
  EXPECT_TRUE(server.requests().empty()) << "the check waits a second";
  ASSERT_TRUE(f.run_until([&] { return f.screen_starts() == 2; }));
  ASSERT_NE(loader(f), nullptr);
  EXPECT_EQ(loader(f)->frames_to_check(), 1) << "the run after the download checks at once";
  ASSERT_TRUE(f.run_until([&] { return handed_over(f); }));
  // One request in all: the intact pack was not fetched, and the second run found nothing more to
  // fetch.
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"PM002"}));
  EXPECT_EQ(f.screen_starts(), 2);
  EXPECT_TRUE(library::pack_intact(f.game, two.tune));
  // The downloaded archive is deleted once it has been unpacked.
  EXPECT_TRUE(engine::list_directory(f.sd("Pellomira/game_data"), engine::Entries::files).empty());
  // A pack that is only missing is fetched without a message, unlike an altered one.
  EXPECT_TRUE(f.engine.dialogs().history().empty());
  EXPECT_EQ(f.game.library.channel_names, (std::vector<std::string>{"OriginalTunes"}));
  EXPECT_EQ(f.game.library.channel_songs[0].size(), 2u);
  EXPECT_TRUE(f.engine.screen().exists<ui::Fade>()) << "the first run goes through the fade";
}

TEST(LibraryLoader, ALaterStartWithEverythingInPlaceGoesToTheTitleScreen) {
  LibraryFixture f;
  const Pack one = Pack::make(1);
  f.install(one);
  f.game.library.tunes = {one.tune};
  // Should the loader try to fetch after all, the failed download would open a question, and the
  // check for an empty dialog history below would show it.
  f.game.paths.server = "http://127.0.0.1:9";  // nothing may be fetched
  engine::IniFile settings = engine::IniFile::load(f.game.paths.settings_file());
  // This setting makes the start a later one, which leads to the title screen and not to the fade.
  // It has to be saved before the start, as the game reads its own copy from the file.
  settings.write_real("settings", "first_time", 1);
  ASSERT_TRUE(settings.save());
  f.engine.start("startup");
  ASSERT_TRUE(f.run_until([&] { return f.engine.screen().name() != "startup"; }, 200));
  EXPECT_EQ(f.engine.screen().name(), "title_screen");
  EXPECT_GE(f.engine.frame_number(), 60) << "the waiting second comes first";
  EXPECT_TRUE(f.engine.dialogs().history().empty());
}

// The song selection tells where songs go: a start without one goes on as any other.
TEST(LibraryLoader, AStartWithoutAPlayableSongGoesOnIntoTheGame) {
  for (bool first_run : {true, false}) {
    SCOPED_TRACE(first_run ? "the first run" : "a later run");
    LibraryFixture f;
    // A song with only a dance chart is left out of the cache, so the channel exists but has
    // nothing to play.
    f.add_song("Alpha", "other", library_testing::ssc_text("Other", {{"dance-single", 3}}));
    // The tunes cannot be fetched, and the player declines to try again.
    f.game.library.tunes = {Pack::make(1).tune};
    f.game.paths.server = "http://127.0.0.1:9";
    if (!first_run) {
      engine::IniFile settings = engine::IniFile::load(f.game.paths.settings_file());
      settings.write_real("settings", "first_time", 1);
      ASSERT_TRUE(settings.save());
    }
    f.engine.start("startup");
    // The pack cannot be fetched from this address, so the loader ends in a question. It must be
    // answered before anything else can happen.
    ASSERT_TRUE(f.run_until([&] { return f.engine.dialogs().open(); }));
    // Only part of the caption is compared, as the reason for the failure may stand before it.
    EXPECT_NE(f.engine.dialogs().front_caption().find("Retry?"), std::string::npos);
    f.engine.dialogs().answer({false, ""});
    ASSERT_TRUE(f.run_until([&] { return handed_over(f); }, 300));
    if (first_run) {
      EXPECT_TRUE(f.engine.screen().exists<ui::Fade>()) << "on to the tutorial";
    } else {
      EXPECT_EQ(f.engine.screen().name(), "title_screen");
    }
    EXPECT_FALSE(f.engine.dialogs().open()) << "nothing waits for an answer";
    // Makes sure that the start really had no song, or the test would prove nothing.
    EXPECT_TRUE(f.game.library.all_song_files.empty());
  }
}

// A check stops at the first altered pack, so each run of start-up deals with one: report, empty,
// fetch, start again. Two altered packs therefore take three runs.
TEST(TuneDownload, TwoAlteredPacksAreReportedAndFetchedOnePerPass) {
  LibraryFixture f;
  PackServer server;
  const Pack one = Pack::make(1), two = Pack::make(2);
  f.install(one);
  f.install(two);
  alter(f, one, one.tune.picture_file());
  alter(f, two, two.tune.music_file());
  f.game.library.tunes = {one.tune, two.tune};
  server.put("PM001", library_testing::make_zip((f.root / "PM001.zip").string(), one.entries()));
  server.put("PM002", library_testing::make_zip((f.root / "PM002.zip").string(), two.entries()));
  f.game.paths.server = server.url();

  f.engine.start("startup");
  // Stops at the first request, while the second pack has not been examined yet. Its message must
  // not be there and its chart must still be on the disk.
  ASSERT_TRUE(f.run_until([&] { return !server.requests().empty(); }));
  const std::string picture_message = library::altered_tune_message("picture", one.tune);
  EXPECT_EQ(f.engine.dialogs().history(), (std::vector<std::string>{picture_message}));
  EXPECT_TRUE(engine::file_exists(f.pack_folder(two.tune) + "/" + two.tune.chart_file()))
      << "examined in the next pass";
  ASSERT_TRUE(f.run_until([&] { return handed_over(f); }));
  EXPECT_EQ(f.engine.dialogs().history(),
            (std::vector<std::string>{picture_message, library::altered_tune_message("music", two.tune)}));
  // The order of the requests follows the table.
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"PM001", "PM002"}));
  // The first run, and one more after each of the two downloads.
  EXPECT_EQ(f.screen_starts(), 3);
  EXPECT_TRUE(library::pack_intact(f.game, one.tune));
  EXPECT_TRUE(library::pack_intact(f.game, two.tune));
}

// Whatever is wrong with the archive, nothing of it may be installed, not even files that are
// right, and the player is asked instead of the game trying on by itself. Each case answers yes
// once and then no.
TEST(TuneDownload, AnArchiveThatCannotBeUsedEndsInTheRetryQuestion) {
  struct Case {
    const char* name;
    std::function<std::vector<library_testing::ZipEntry>(const Pack&)> entries;  // none: the server has no archive
  };
  const Case cases[] = {
      {"an entry leaving the channel folder",
       [](const Pack& p) {
         auto e = p.entries();
         // Entries are placed from the OriginalTunes folder, since a pack's own begin with its
         // code. Two steps up from there is the Pellomira folder, which is where escape.txt is
         // looked for below.
         e.push_back({"../../escape.txt", "outside"});
         return e;
       }},
      {"files that differ from the released ones",
       [](const Pack& p) {
         auto e = p.entries();
         // The last entry is the music. Its name is still right, so only the digest can give it
         // away.
         e.back().content = "another tune";
         return e;
       }},
      {"an extra song folder and another pack's chart beside the pack's own files",
       [](const Pack& p) {
         auto e = p.entries();
         // The pack's own files are all correct here, yet the music must not be installed either:
         // one entry too many refuses the whole archive.
         e.push_back({"NewSong/NewSong.ssc", "#TITLE:New;"});
         e.push_back({"PM002/Other.ssc", "#TITLE:Other;"});
         return e;
       }},
      {"no archive on the server", nullptr},
  };
  for (const Case& c : cases) {
    LibraryFixture f;
    PackServer server;
    const Pack one = Pack::make(1);
    f.game.library.tunes = {one.tune};
    // An empty function leaves the server without an archive, so it answers 404.
    if (c.entries) server.put("PM001", library_testing::make_zip((f.root / "PM001.zip").string(), c.entries(one)));
    f.game.paths.server = server.url();
    f.engine.start("startup");
    // The whole caption is compared, so a question with another reason would not count.
    auto asking = [&] {
      return f.engine.dialogs().open() && f.engine.dialogs().front_caption() == "Download failed. Retry?";
    };
    ASSERT_TRUE(f.run_until(asking)) << c.name;
    // 120 frames are twice the wait before the first check, long enough for an unasked second try
    // to show in the request count.
    f.frames(120);  // nothing more happens by itself
    EXPECT_EQ(server.requests().size(), 1u) << c.name;
    EXPECT_FALSE(engine::file_exists(f.sd("Pellomira/escape.txt"))) << c.name;
    // The music stands for the pack: if it is absent, the pack was not installed.
    EXPECT_FALSE(engine::file_exists(f.pack_folder(one.tune) + "/" + one.tune.music_file())) << c.name;
    EXPECT_FALSE(engine::directory_exists(f.game.paths.original_tunes_folder() + "/NewSong")) << c.name;
    EXPECT_FALSE(engine::directory_exists(f.game.paths.original_tunes_folder() + "/PM002")) << c.name;
    EXPECT_TRUE(engine::list_directory(f.sd("Pellomira/game_data"), engine::Entries::files).empty()) << c.name;

    // Yes: start-up runs again and fetches once more.
    f.engine.dialogs().answer({true, ""});
    // Both conditions are needed. The count shows that the new run has asked the server again, and
    // the question that this try has failed as well.
    ASSERT_TRUE(f.run_until([&] { return server.requests().size() == 2 && asking(); })) << c.name;
    EXPECT_EQ(f.screen_starts(), 2) << c.name;
    // No: the game goes on with the songs that are there (here none) and says when the
    // tune comes.
    f.engine.dialogs().answer({false, ""});
    ASSERT_TRUE(f.run_until([&] { return handed_over(f); })) << c.name;
    EXPECT_EQ(server.requests().size(), 2u) << c.name;
    // Fails here if no toast was shown, as back() must not be called on an empty list.
    ASSERT_FALSE(f.device.toasts.empty()) << c.name;
    EXPECT_EQ(f.device.toasts.back(), "The missing original tunes will be downloaded at the next start.") << c.name;
  }
}

// The real game server with the packs of this build: a first start on an empty storage
// folder fetches all seven and fills the cache.
// A pack is fetched from the game's server only: a redirect to another server (one on
// another loopback address here) is not followed, and the player hears why.
TEST(TuneDownload, ARedirectToAnotherServerIsNotFollowed) {
  LibraryFixture f;
  const Pack one = Pack::make(1);
  // This server does hold a good archive. If the redirect were followed the pack would be
  // installed, so the two last checks can tell the difference.
  PackServer elsewhere("127.0.0.2");
  elsewhere.put("PM001", library_testing::make_zip((f.root / "PM001.zip").string(), one.entries()));
  httplib::Server server;
  server.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
    // The path is kept, so the new address names a file that the other server really has.
    response.set_redirect(elsewhere.url() + request.path);
  });
  server.set_keep_alive_timeout(0);
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  f.game.library.tunes = {one.tune};
  f.game.paths.server = "http://127.0.0.1:" + std::to_string(port);
  f.engine.start("startup");
  // The result is kept and tested only after the server has stopped and the thread is joined. An
  // ASSERT that failed before that would leave the function with a running thread, and destroying
  // its object would end the whole program.
  const bool asked = f.run_until([&] { return f.engine.dialogs().open(); });
  server.stop();
  thread.join();
  ASSERT_TRUE(asked);
  EXPECT_EQ(f.engine.dialogs().front_caption(),
            "Download failed. The server sent the download on to another server. Retry?");
  EXPECT_TRUE(elsewhere.requests().empty());
  EXPECT_FALSE(engine::file_exists(f.pack_folder(one.tune) + "/" + one.tune.music_file()));
}

TEST(TuneDownload, AFirstStartInstallsTheSevenPacksFromTheGameServer) {
  const std::string program = PELLOMIRA_SERVER_PROGRAM, content = PELLOMIRA_BUILT_CONTENT;
  // The last pack stands for all of them: without its archive or the server program there is
  // nothing to fetch from, so the test is skipped.
  if (!engine::file_exists(program) || !engine::file_exists(content + "/game_data/PM007.zip"))
    GTEST_SKIP() << "this build has no game server or no tune packs";
  LibraryFixture f;
  f.game.library.tunes = game::released_tunes();

  testing_support::GameServer server(program, content, f.root);
  ASSERT_TRUE(server.listening());
  f.game.paths.server = server.url();

  f.engine.start("startup");
  // A dialog also ends the wait, so a failed download shows at once and not after 20000 frames.
  // The second handed_over tells the two ends apart.
  const bool done = f.run_until([&] { return handed_over(f) || f.engine.dialogs().open(); }, 20000) && handed_over(f);
  ASSERT_TRUE(done);
  // One run for each of the seven packs fetched, and a last one that finds them all in place: 7 +
  // 1.
  EXPECT_EQ(f.screen_starts(), 8);
  for (const auto& tune : f.game.library.tunes) EXPECT_TRUE(library::pack_intact(f.game, tune)) << tune.code;
  ASSERT_EQ(f.game.library.channel_names, (std::vector<std::string>{"OriginalTunes"}));
  EXPECT_EQ(f.game.library.channel_songs[0].size(), 7u);
  engine::IniFile cache = engine::IniFile::load(f.game.paths.cache_file());
  // The cache names a song's section by the digest of its chart file, so the table's digests can
  // be looked up directly.
  for (const auto& tune : f.game.library.tunes) EXPECT_TRUE(cache.section_exists(tune.chart_md5)) << tune.code;
}

}  // namespace
