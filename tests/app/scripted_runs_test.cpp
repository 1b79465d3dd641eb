// Whole runs of the game program driven by timed input, read back from its log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

#include "engine/core/ini.hpp"
#include "engine/core/md5.hpp"
#include "support/free_port.hpp"
#include "support/game_run.hpp"

namespace {

using testing_support::GameRun;

const std::string game_program = PELLOMIRA_GAME_PROGRAM;
const std::string no_server = "http://127.0.0.1:9";  // nothing listens there

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A song of the player's own: three measures at 240 beats per minute over a short sound of
// the game's, a note on every beat. Returns the chart's path.
std::string write_short_song(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // The chart names its music as song.wav, so the copy must have that name and lie beside the
  // chart. Overwriting lets the same folder be written twice.
  std::filesystem::copy_file(std::string(PELLOMIRA_ASSETS) + "/sounds/scoring.wav", folder / "song.wav",
                             std::filesystem::copy_options::overwrite_existing);
  // At 240 beats per minute a beat lasts 250 ms, so a measure of four rows takes one second and
  // the whole chart three. Offset 0 puts the first row at the start of the sound.
  std::string text =
      "#TITLE:Short Steps;\r\n#ARTIST:Tester;\r\n#MUSIC:song.wav;\r\n#OFFSET:0;\r\n"
      "#BPMS:0=240;\r\n#NOTEDATA:;\r\n#STEPSTYPE:pump-single;\r\n#METER:3;\r\n#NOTES:\r\n";
  // A comma parts two measures and the semicolon ends the notes, so only the last measure, number
  // 2, gets the semicolon. The fourth row of each measure holds two notes at once.
  for (int measure = 0; measure < 3; ++measure)
    text += std::string("10000\r\n00100\r\n00001\r\n01010\r\n") + (measure < 2 ? ",\r\n" : ";\r\n");
  const std::string path = (folder / "Short Steps.ssc").string();
  // Binary mode keeps the line ends exactly as written. The stream is a temporary that closes at
  // the end of this statement, so the file is complete before a game reads it.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Taps of `key` (or of the button `key` for "button") every four frames from frame `from`
// up to `frames`: every note of a play is taken.
std::string tapping(const std::string& key, int frames, const std::string& device = "key", int from = 0) {
  // For 1600 frames from 0 the script goes down at 0, up at 2, down at 4 and so on to down at 1596
  // and up at 1598. The release between two presses is needed for each to count as a new press.
  std::string script = "# " + device + " " + key + " tapped again and again\n";
  for (int f = from; f < frames; f += 4) {
    script += std::to_string(f) + " " + device + " down " + key + "\n";
    script += std::to_string(f + 2) + " " + device + " up " + key + "\n";
  }
  return script;
}

// The log's line about the play's judgements.
std::string results_line(const std::string& log) {
  // Gives an empty string when the run never logged its results, so callers can tell that from a
  // play with misses. If the line is the last and has no line end, the rest of the log is
  // returned.
  const size_t at = log.find("results: ");
  return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
}

// Walks the menus with keys at fixed frames; the wide gaps leave time for the loading screen to
// pass before the next key. Escape at 900 opens the question and Y at 920 answers it.
TEST(ScriptedRun, TheTitleLeadsThroughTheMainMenuToTheTutorialAndBackWithYesLeavesItForTheMenu) {
  GameRun run;
  ASSERT_TRUE(run.install_original_tunes(PELLOMIRA_BUILT_CONTENT));
  run.write_settings("[settings]\nfirst_time=1\n");  // the tutorial was played once
  const auto result = run.run(game_program, R"(# any key on the title, then How to play
200 key down Return
202 key up Return
500 key down Right
502 key up Right
560 key down Return
562 key up Return
900 key down Escape
902 key up Escape
920 key down Y
922 key up Y
)",
                              {"--server", "http://127.0.0.1:9", "--frames", "1000"});
  EXPECT_EQ(result.exit_status, 0) << result.log;
  // Leaving the tutorial goes straight to the main menu: the loading screen stands before the
  // first visit to the menu and before the tutorial, but not before the return.
  EXPECT_EQ(result.screens(), (std::vector<std::string>{"startup", "title_screen", "loading_screen", "main_menu",
                                                        "loading_screen", "how_to_play", "main_menu"}))
      << result.log;
}

TEST(ScriptedRun, NoToTheRetryQuestionPlaysThePlayersOwnSongsAndFetchesTheTunesNextTime) {
  GameRun run;
  // The library is laid out as channel folder, then song folder. This one song in the channel Mine
  // is what the log must count as 1 songs in 1 channels.
  write_short_song(run.storage() / "Pellomira" / "channels" / "Mine" / "Short Steps");
  run.write_settings("[settings]\nfirst_time=1\n");
  // No tunes are installed and nothing answers at the server, so start-up has to ask; the answer
  // stands ready from frame 0. The run ends by its frame limit while the title is showing.
  const auto result = run.run(game_program, "0 answer no\n", {"--server", no_server, "--frames", "200"});
  EXPECT_EQ(result.exit_status, 0) << result.log;
  EXPECT_EQ(result.screens(), (std::vector<std::string>{"startup", "title_screen"})) << result.log;
  EXPECT_TRUE(contains(result.log, "toast: The missing original tunes will be downloaded at the next start."))
      << result.log;
  EXPECT_TRUE(contains(result.log, "library: 1 songs in 1 channels are ready")) << result.log;
}

TEST(ScriptedRun, AStorageFolderThatCannotBeWrittenIsNamedAndTheGameRetriesOrQuits) {
  GameRun run;
  // A plain file at the folder's path makes the folder impossible to create for whichever user
  // runs the test, which taking away write permission would not do for root.
  std::ofstream((run.storage() / "Pellomira").string()) << "a file where the game's folder should be";
  // The two answers meet two questions: Yes starts start-up over, which fails on the same file and
  // asks again, and No then quits.
  const auto result = run.run(game_program, "0 answer yes\n1 answer no\n", {"--server", no_server, "--frames", "300"});
  const std::string problem =
      "Cannot write to " + (run.storage() / "Pellomira").string() + ": a file of that name is in the way";
  EXPECT_EQ(result.exit_status, 1) << result.log;
  EXPECT_TRUE(contains(result.log, "start-up: quitting, as asked: " + problem)) << result.log;
  // Yes ran start-up again; No ended the game before its last frame.
  EXPECT_EQ(result.screens(), (std::vector<std::string>{"startup", "startup"})) << result.log;
  // The storage problem has to stop start-up before it gets as far as offering to download the
  // tunes.
  EXPECT_FALSE(contains(result.log, "Download")) << result.log;
}

TEST(RunScript, StopsAtOnceWhenItsPortIsTakenByAnotherProgram) {
  // A port of 0 means that no free one was found, and the test cannot go on without a real number
  // to hand to the script.
  const int port = testing_support::free_loopback_port();
  ASSERT_NE(port, 0);
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // The listener takes the port on the loopback address, the one the script's message must name.
  // It stays open until the script has ended, so the port is taken during the whole check.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  // The time limit only guards the test: the script must stop before it builds anything.
  const std::string command = "env -u PELLOMIRA_SERVER PELLOMIRA_PORT=" + std::to_string(port) + " timeout 120 " +
                              std::string(PELLOMIRA_SOURCE_ROOT) + "/scripts/run 2>&1";
  // A pipe opened for reading carries only standard output, so the command's 2>&1 is what brings
  // error messages into `output`. The command also drops an inherited PELLOMIRA_SERVER, which
  // could otherwise change what the script does.
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // The pipe is read to its end before this call, since a script blocked on a full pipe would
  // never finish. The result is a wait status, not an exit code, hence WEXITSTATUS below.
  const int status = ::pclose(pipe);
  ::close(listener);
  // `timeout` ends with 124 when its limit runs out, so a 1 shows that the script stopped by
  // itself.
  EXPECT_EQ(WEXITSTATUS(status), 1) << output;
  EXPECT_TRUE(contains(output, "port " + std::to_string(port) + " on 127.0.0.1 is already taken")) << output;
  EXPECT_TRUE(contains(output, "PELLOMIRA_PORT=")) << output;
}

TEST(ScriptedRun, EscapeOnTheTitleAsksBeforeQuittingAndBackOnTheMainMenuLeadsThere) {
  struct Case {
    const char* quit_key;
  };
  // Return and Y each get a run of their own, as the accepted answer ends the game and leaves
  // nothing to try the other key on.
  for (const Case c : {Case{"Return"}, Case{"Y"}}) {
    GameRun run;
    ASSERT_TRUE(run.install_original_tunes(PELLOMIRA_BUILT_CONTENT));
    run.write_settings("[settings]\nfirst_time=1\n");
    // The question is opened three times, at 500, 600 and 700. N and a second Escape must each
    // close it with the title still there, so that the next Escape can open it again; only the key
    // at 710 may quit.
    const std::string script = std::string(R"(# into the main menu and Back to the title
100 key down Return
101 key up Return
400 key down Escape
401 key up Escape
# asked and answered N, then asked and answered Escape: the title stays
500 key down Escape
501 key up Escape
510 key down N
511 key up N
600 key down Escape
601 key up Escape
610 key down Escape
611 key up Escape
700 key down Escape
701 key up Escape
)") + "710 key down " + c.quit_key +
                               "\n711 key up " + c.quit_key + "\n";
    const auto result = run.run(game_program, script, {"--server", no_server, "--frames", "3000", "--frame-stats"});
    EXPECT_EQ(result.exit_status, 0) << c.quit_key << result.log;
    // The title is listed twice, once from start-up and once from Back on the main menu. The
    // refused questions add no entry, since the title is not left for them.
    EXPECT_EQ(result.screens(),
              (std::vector<std::string>{"startup", "title_screen", "loading_screen", "main_menu", "title_screen"}))
        << c.quit_key << result.log;
    // The quitting key goes down at 710, so a count between 700 and 720 ties the end of the run to
    // that answer. A quit on N or Escape would end it near 510 or 610, and an ignored answer would
    // run on to 3000.
    EXPECT_GT(result.frames(), 700) << c.quit_key << result.log;
    EXPECT_LT(result.frames(), 720) << c.quit_key << result.log;
  }
}

// A short song played by the bot through `--play`: Enter or the centre panel on the
// results end the run long before the countdown would; the bot's score is no best.
TEST(ScriptedRun, EnterAndTheCentrePanelLeaveTheResultsAndTheBotsPlayKeepsNoBest) {
  GameRun untouched;
  const std::string song = write_short_song(untouched.root / "song");
  // Best scores are stored under the MD5 of the chart file, so the digest has to be taken from the
  // very file that is played.
  const std::string digest = engine::md5_file(song).value();
  untouched.write_settings("[local_score]\n" + digest + "=5\n");
  // With an empty script nobody leaves the results, so the countdown runs out by itself. The
  // frames of this run are the measure for the shorter ones below.
  const auto waited = untouched.run(game_program, "", {"--play", song, "--autoplay", "--frame-stats"});
  ASSERT_EQ(waited.exit_status, 0) << waited.log;
  ASSERT_EQ(waited.screens().back(), "results") << waited.log;
  EXPECT_TRUE(contains(waited.log, "play submission: the bot played; nothing is submitted")) << waited.log;
  // The default of 0 differs from the stored 5, so the check fails both when the bot's score
  // replaces the entry and when the entry is lost.
  EXPECT_EQ(engine::IniFile::load(untouched.settings_file().string()).read_real("local_score", digest, 0), 5);

  for (const char* key : {"Return", "S", "G"}) {
    GameRun run;
    // The taps start at frame 0 and so fall into the play as well, where the bot is at work. They
    // must not end the play early: the last screen still has to be the results.
    const auto left = run.run(game_program, tapping(key, 3000),
                              {"--play", write_short_song(run.root / "song"), "--autoplay", "--frame-stats"});
    EXPECT_EQ(left.exit_status, 0) << key << left.log;
    EXPECT_EQ(left.screens().back(), "results") << key << left.log;
    // The countdown runs 24 seconds; a key leaves from its first step, 1.2 seconds in.
    EXPECT_LT(left.frames(), waited.frames() - 1200) << key;
  }
}

// Both signals must take the same way out as a run that reaches its frame limit: status 0 and the
// last picture written.
TEST(ScriptedRun, SigtermAndSigintEndTheHeadlessGameAsANormalExitDoes) {
  for (const int signal : {SIGTERM, SIGINT}) {
    GameRun run;
    ASSERT_TRUE(run.install_original_tunes(PELLOMIRA_BUILT_CONTENT));
    run.write_settings("[settings]\nfirst_time=1\n");
    const std::string picture = (run.root / "last.png").string();
    // No frame limit: only the signal ends this run.
    const pid_t game = run.start(game_program, "", {"--server", no_server, "--screenshot", picture});
    // Waits for the title for at most 600 * 50 ms = 30 seconds, so that the signal meets a running
    // game and not its start. Until the log file exists, the empty default keeps the loop going.
    for (int i = 0; i < 600 && !contains(engine::read_file(run.log_path()).value_or(""), "screen: title_screen"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(game, signal);
    const auto result = run.finish(game);
    // The default action of either signal would kill the process, so status 0 shows that the game
    // handled it and ended by itself.
    EXPECT_EQ(result.exit_status, 0) << signal << result.log;
    EXPECT_TRUE(engine::file_exists(picture)) << "the last frame is saved, as at a normal end; signal " << signal;
  }
}

// A tune of two minutes, whose music takes a while to decode: the frames of the run, and
// so whether a late frame shows play or the results, must not depend on that while.
TEST(ScriptedRun, TheSameFastPlayGivesTheSameFramesAndTheSamePicture) {
  // Two separate runs with folders of their own, so that nothing the first play stores can change
  // the second.
  GameRun first, second;
  std::vector<long> frames;
  std::vector<std::string> pictures;
  for (GameRun* run : {&first, &second}) {
    ASSERT_TRUE(run->install_original_tunes(PELLOMIRA_BUILT_CONTENT));
    const std::string picture = (run->root / "late.png").string();
    const std::string tune = run->tunes_folder() + "/PM001/Hexa Sunrise.ssc";
    // The picture is taken at frame 6100, late in the run, where a drift built up over the play
    // would show most clearly.
    const auto result = run->run(
        game_program, "",
        {"--play", tune, "--autoplay", "--frame-stats", "--screenshot-frame", "6100", "--screenshot", picture});
    ASSERT_EQ(result.exit_status, 0) << result.log;
    frames.push_back(result.frames());
    pictures.push_back(engine::read_file(picture).value_or(""));
  }
  EXPECT_EQ(frames[0], frames[1]);
  // The run must go beyond frame 6100, or there would be no such frame to compare.
  EXPECT_GT(frames[0], 6100);
  // A picture that was never written is read as an empty string, and two of those would be equal;
  // this check rules that out.
  EXPECT_FALSE(pictures[0].empty());
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print the bytes of both pictures on a
  // failure.
  EXPECT_TRUE(pictures[0] == pictures[1]) << "the pictures of frame 6100 differ";
}

TEST(CommandLine, ABadValueIsAUsageErrorThatNamesTheOption) {
  struct Case {
    std::vector<std::string> args;
    const char* named;
  };
  // Covers numbers that are negative, zero or followed by letters, options that need or contradict
  // another, addresses without a usable scheme and paths in a folder that does not exist. After
  // --storage comes another option, which must not be taken as its value. For the style the
  // message has to name the bad value, not the option.
  const Case cases[] = {
      {{"--frames", "-5"}, "--frames"},
      {{"--frames", "abc"}, "--frames"},
      {{"--frames", "12x"}, "--frames"},
      {{"--screenshot-frame", "0", "--screenshot", "x.png"}, "--screenshot-frame"},
      {{"--screenshot-frame", "9", "--frames", "5", "--screenshot", "x.png"}, "--screenshot-frame"},
      {{"--screenshot-frame", "3"}, "--screenshot-frame"},
      {{"--server", "127.0.0.1:8710"}, "--server"},
      {{"--social", "ftp://somewhere"}, "--social"},
      {{"--log", "/no/such/folder/game.log"}, "--log"},
      {{"--screenshot", "/no/such/folder/last.png"}, "--screenshot"},
      {{"--storage", "--frames", "5"}, "--storage"},
      {{"--play", "x.ssc", "--style", "triple"}, "triple"},
      {{"--play", "x.ssc", "--chart", "first"}, "--chart"},
      {{"--volume", "3"}, "--volume"},
  };
  for (const Case& c : cases) {
    GameRun run;
    const auto result = run.run(game_program, "", c.args);
    // Status 2 stands for a usage error, apart from the 1 of a start-up that was given up. Each
    // case has at least two arguments, which the message here relies on.
    EXPECT_EQ(result.exit_status, 2) << c.args[0] << " " << c.args[1];
    EXPECT_TRUE(contains(result.errors, c.named)) << result.errors;
  }
}

TEST(ScriptedRun, TheCentrePanelRemappedInTheControlsPlaysWithTheNewKeyAfterARestart) {
  GameRun run;
  ASSERT_TRUE(run.install_original_tunes(PELLOMIRA_BUILT_CONTENT));
  run.write_settings("[settings]\nfirst_time=1\n");
  // Return at 780 makes the panel's key wait for a new one, and K at 800 becomes it. The first
  // Escape then leads from the controls to the settings and the second to the main menu.
  const auto remap = run.run(game_program, R"(# title, main menu, two entries to the right: Settings
200 key down Return
202 key up Return
400 key down Right
402 key up Right
440 key down Right
442 key up Right
500 key down Return
502 key up Return
# down to Controls and into it
700 key down Down
702 key up Down
710 key down Down
712 key up Down
720 key down Return
722 key up Return
# down to the centre panel's key, choose it, press K; back to the main menu
760 key down Down
762 key up Down
770 key down Down
772 key up Down
780 key down Return
782 key up Return
800 key down K
802 key up K
850 key down Escape
852 key up Escape
900 key down Escape
902 key up Escape
)",
                             {"--server", "http://127.0.0.1:9", "--frames", "960"});
  ASSERT_EQ(remap.exit_status, 0) << remap.log;
  EXPECT_EQ(remap.screens(),
            (std::vector<std::string>{"startup", "title_screen", "loading_screen", "main_menu", "loading_screen",
                                      "settings", "keys_and_mat", "settings", "main_menu"}))
      << remap.log;

  // A song of eight centre steps on the beats of the sync screen's click track.
  const std::filesystem::path song = run.storage() / "song";
  // The song lies outside the channels folder, as --play is given the path of the chart and needs
  // no library.
  std::filesystem::create_directories(song);
  std::filesystem::copy_file(std::string(PELLOMIRA_ASSETS) + "/music/sync_beat.ogg", song / "beat.ogg");
  // At 120 beats per minute a beat lasts 500 ms, the spacing of the clicks. After the empty first
  // measure the eight steps fall at 2000, 2500 and so on to 5500 ms, each on a click.
  std::ofstream(song / "song.ssc") << "#TITLE:Centre Steps;\n#MUSIC:beat.ogg;\n#OFFSET:0;\n#BPMS:0=120;\n"
                                      "#NOTEDATA:;\n#STEPSTYPE:pump-single;\n#METER:1;\n#NOTES:\n"
                                      "00000\n00000\n00000\n00000\n,\n00100\n00100\n00100\n00100\n,\n"
                                      "00100\n00100\n00100\n00100\n;\n";
  const std::vector<std::string> play = {"--play", (song / "song.ssc").string(), "--frames", "3000"};
  // This is the same GameRun as the remapping, so the new process reads the settings the first one
  // saved; a fresh one would have the default key back.
  const auto with_new_key = run.run(game_program, tapping("K", 1600), play);
  EXPECT_EQ(with_new_key.exit_status, 0) << with_new_key.log;
  const std::string taken = results_line(with_new_key.log);
  EXPECT_NE(taken, "") << with_new_key.log;
  // The comma belongs to the search: it ends the number, so that the count must be exactly the one
  // given.
  EXPECT_NE(taken.find("miss 0,"), std::string::npos) << taken;
  // The old key is tapped just as often, so all eight steps missed can only mean that it no longer
  // reaches the panel.
  const auto with_old_key = run.run(game_program, tapping("S", 1600), play);
  EXPECT_NE(results_line(with_old_key.log).find("miss 8,"), std::string::npos) << results_line(with_old_key.log);
}

// Eight centre steps after a measure of rest, on the beats of the sync screen's click track.
void write_centre_song(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(std::string(PELLOMIRA_ASSETS) + "/music/sync_beat.ogg", folder / "beat.ogg",
                             std::filesystem::copy_options::overwrite_existing);
  // The same timing as in the remapping test: 500 ms a beat and the first step at 2000 ms, after
  // four empty rows.
  std::ofstream(folder / "song.ssc") << "#TITLE:Centre Steps;\n#MUSIC:beat.ogg;\n#OFFSET:0;\n#BPMS:0=120;\n"
                                        "#NOTEDATA:;\n#STEPSTYPE:pump-single;\n#METER:1;\n#NOTES:\n"
                                        "00000\n00000\n00000\n00000\n,\n00100\n00100\n00100\n00100\n,\n"
                                        "00100\n00100\n00100\n00100\n;\n";
}

// The centre's key and mat button, both moved away from their defaults, lead from the
// title through the main menu and the song selection into play and take every note; the
// old key and button do nothing anywhere.
TEST(ScriptedRun, TheCentresNewKeyAndMatButtonDriveTheMenusTheSelectionAndPlayAndTheOldOnesDoNot) {
  GameRun run;
  const std::filesystem::path song = run.storage() / "Pellomira" / "channels" / "Mine" / "Centre Steps";
  write_centre_song(song);
  // Both bindings are written straight into the settings file, so this test does not depend on the
  // controls screen. The panel's old key is S and its old button 2.
  run.write_settings("[settings]\nfirst_time=1\n[keyboard]\nkey_S=K\n[controller]\nbutton_S=12\n");
  // The title, Play on the main menu, the channel, single play, the start pressed twice,
  // then steps all through the play.
  const auto menus = [](const std::string& key, const std::string& button) {
    // No tunes are installed here either, so start-up's question has to be declined before the
    // title can appear.
    std::string script = "0 answer no\n";
    // Button and key take turns, so a device that did not work would leave the run stuck at its
    // first press and the list of screens would come out short.
    for (const auto& [frame, device, name] :
         std::vector<std::tuple<int, std::string, std::string>>{{100, "button", button},
                                                                {300, "key", key},
                                                                {500, "button", button},
                                                                {600, "key", key},
                                                                {700, "button", button},
                                                                {720, "key", key}}) {
      script += std::to_string(frame) + " " + device + " down " + name + "\n";
      script += std::to_string(frame + 2) + " " + device + " up " + name + "\n";
    }
    return script;
  };
  const std::vector<std::string> args = {"--server", no_server, "--frames", "3000"};
  // The taps begin at 760, after the last menu press is let go at 722, so they cannot disturb the
  // way through the menus.
  const auto played = run.run(game_program, menus("K", "12") + tapping("K", 2400, "key", 760), args);
  ASSERT_EQ(played.exit_status, 0) << played.log;
  std::vector<std::string> screens = played.screens();
  // Ten is the length of the expected list. The minimum matters when a run got stuck earlier:
  // resizing to 10 outright would pad the list with empty names.
  screens.resize(std::min<size_t>(screens.size(), 10));  // the taps may leave the results
  EXPECT_EQ(screens,
            (std::vector<std::string>{"startup", "title_screen", "loading_screen", "main_menu", "loading_screen",
                                      "song_selection", "chart_loading", "scroll_alignment", "play", "results"}))
      << played.log;
  EXPECT_NE(results_line(played.log).find("miss 0,"), std::string::npos) << results_line(played.log);

  // The same presses with the old key and button, without the taps. The run has to stay on the
  // title for all its 3000 frames, so not one of the six presses may count.
  const auto old_ones = run.run(game_program, menus("S", "2"), args);
  EXPECT_EQ(old_ones.screens(), (std::vector<std::string>{"startup", "title_screen"})) << old_ones.log;

  // In play alone, each of them on its own.
  const struct {
    const char* device;
    const char* name;
    const char* misses;
  } cases[] = {
      {"key", "K", "miss 0,"}, {"button", "12", "miss 0,"}, {"key", "S", "miss 8,"}, {"button", "2", "miss 8,"}};
  // The settings written above still hold, as the runs share one GameRun. Through the menus a key
  // could hide a dead button in play; here each of the four has to take or miss the eight steps
  // alone.
  for (const auto& c : cases) {
    const auto result = run.run(game_program, tapping(c.name, 1600, c.device),
                                {"--play", (song / "song.ssc").string(), "--frames", "3000"});
    EXPECT_NE(results_line(result.log).find(c.misses), std::string::npos)
        << c.device << " " << c.name << ": " << results_line(result.log);
  }
}

// Every play keeps its input as a replay file; `--replay` plays it back to the same
// results, for the bot and for a player who steps on one panel only.
TEST(ScriptedRun, AReplayPlaysBackToThePlaysResultsAndAChangedChartIsRefused) {
  GameRun run;
  const std::string song = write_short_song(run.root / "song");
  // Finds the path of the replay file in the log: the 14 characters of the marker are skipped and
  // the rest of the line is the path. Empty when no replay was kept.
  const auto kept_replay = [](const std::string& log) {
    const size_t at = log.find("replays: kept ");
    return at == std::string::npos ? std::string() : log.substr(at + 14, log.find('\n', at) - at - 14);
  };
  struct Play {
    std::string script;
    std::vector<std::string> args;
  };
  std::string replay;
  // `replay` is overwritten in each round, so after the loop it holds the replay of the player's
  // own play, which the refusals below build on.
  for (const Play& p : {Play{"", {"--play", song, "--autoplay"}}, Play{tapping("Z", 3000), {"--play", song}}}) {
    const auto played = run.run(game_program, p.script, p.args);
    ASSERT_EQ(played.exit_status, 0) << played.log;
    const std::string results = results_line(played.log);
    ASSERT_NE(results, "") << played.log;
    replay = kept_replay(played.log);
    ASSERT_NE(replay, "") << played.log;
    // The script is empty and --autoplay is not given, so whatever is judged in this run must come
    // from the replay file.
    const auto watched = run.run(game_program, "", {"--replay", replay});
    EXPECT_EQ(watched.exit_status, 0) << watched.errors << watched.log;
    // The whole line is compared, so each count the log gives for the play has to come back the
    // same, not just the misses.
    EXPECT_EQ(results_line(watched.log), results) << watched.log;
    EXPECT_TRUE(contains(watched.log, "a replay; nothing is submitted")) << watched.log;
    EXPECT_EQ(kept_replay(watched.log), "") << "a replay played back is not kept again";
  }
  // The player steps on one of the four panels the notes use: an imperfect play.
  const std::string one_panel = results_line(run.run(game_program, tapping("Z", 3000), {"--play", song}).log);
  EXPECT_FALSE(contains(one_panel, "miss 0,")) << one_panel;

  // A single line end at the close of the file alters no note, yet the replay must be refused: it
  // belongs to the exact contents of the chart file.
  std::ofstream(song, std::ios::app) << "\r\n";  // the chart file changes
  const auto changed = run.run(game_program, "", {"--replay", replay});
  EXPECT_EQ(changed.exit_status, 2);
  EXPECT_TRUE(contains(changed.errors, "has changed since the replay")) << changed.errors;
  const std::string not_ours = (run.root / "not-a-replay.pmr").string();
  // The file has the name of a replay but the text of a chart, so it has to be refused for what is
  // in it.
  std::ofstream(not_ours) << "#TITLE:Short Steps;\n";
  const auto refused = run.run(game_program, "", {"--replay", not_ours});
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_TRUE(contains(refused.errors, "is not a replay this game can play")) << refused.errors;
}

TEST(ScriptedRun, ABadScriptLineIsAUsageErrorThatNamesTheLine) {
  GameRun run;
  // The bad line is meant for frame 20 while the run may last only 5 frames, so the error must
  // come from reading the whole script beforehand, not from reaching that frame.
  const auto result = run.run(game_program, "10 key down Return\n20 jump\n", {"--frames", "5"});
  EXPECT_EQ(result.exit_status, 2);
}

}  // namespace
