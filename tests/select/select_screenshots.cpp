// Writes a picture of each stage of the song selection into a folder:
//   select_screenshots OUTPUT_FOLDER
#include <httplib.h>

#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "library/noteskins.hpp"
#include "select_fixture.hpp"

namespace {

struct Shots : select_testing::SelectFixture {
  std::string folder;
  void shot(const std::string& name) {
    engine.capture_next_frame(folder + "/" + name + ".png");
    frames(1);
    std::cout << folder << "/" << name << ".png\n";
  }
};

}  // namespace

// A chart whose density rises and falls over 64 measures at 150 BPM, as a song's would.
std::string dense_song() {
  std::string text = library_testing::ssc_text("Rising Tide", {});
  text += "#NOTEDATA:;\r\n#STEPSTYPE:pump-single;\r\n#METER:17;\r\n#NOTES:\r\n";
  const char* taps[] = {"10000", "01000", "00100", "00010", "00001"};
  for (int m = 0; m < 64; ++m) {
    const int rows = (m % 16 < 8 ? 4 : 8) * (m % 32 < 24 ? 1 : 2);
    for (int r = 0; r < rows; ++r) text += std::string(r % 3 == 2 && m % 4 == 0 ? "00000" : taps[(m + r) % 5]) + "\r\n";
    text += m == 63 ? ";\r\n" : ",\r\n";
  }
  const std::string bpm = "#BPMS:0.000=140.000;";
  text.replace(text.find(bpm), bpm.size(), "#BPMS:0.000=150.000;");
  return text;
}

// Finding a song: the search line, the filter window, a favourite and its channel.
int finding_shots(const std::string& folder) {
  Shots s;
  s.folder = folder;
  s.song("Arcade", "Morning Run", {{"pump-single", 3}, {"pump-single", 7}, {"pump-double", 14}});
  s.song("Arcade", "Night Drive", {{"pump-single", 5}, {"pump-double", 18}});
  s.song("Arcade", "Nightfall", {{"pump-single", 11}});
  s.song("Club", "Heavy Step", {{"pump-single", 16}});
  s.add_song("Arcade", "Rising Tide", dense_song());
  s.fill_library();
  s.open_selection();
  s.open_channel();
  for (int step = 0; step < 3; ++step) s.key('C', 30);
  s.key('S', 30);
  s.shot("density_graph");
  s.key('Q', 30);  // back to browsing
  for (int step = 0; step < 3; ++step) s.key('Z', 30);
  s.key(engine::keys::f2, 20);
  s.shot("favourite_marked");
  s.host.type_text("nig");
  s.frames(2);
  s.shot("search_line");
  s.key(engine::keys::enter, 20);
  s.shot("search_kept");
  s.host.type_text("x");
  s.frames(1);
  s.key(engine::keys::escape, 2);
  s.key('F', 2);
  for (int row = 0; row < 4; ++row) s.key('C', 2);
  s.key('S', 2);
  s.key('C', 2);  // best grade below SD
  s.shot("filter_window");
  s.key('Q', 2);
  s.key('Q', 2);
  s.key('Q', 40);
  for (int step = 0; step < 3; ++step) s.key('C', 25);
  s.shot("favourites_carousel");
  s.open_channel();
  s.frames(20);
  s.shot("favourites_wheel");
  return 0;
}

// A channel folder named after its songs' category, with the selection's time limit on:
// its count in the top bar and, in the last ten seconds, the warning.
void time_limit_shots(const std::string& folder) {
  Shots s;
  s.folder = folder;
  std::string text = library_testing::ssc_text("Long Original Title Of A Tune", {{"pump-single", 4}, {"pump-double", 8}});
  const std::string category = "#SONGCATEGORY:TEST;";
  text.replace(text.find(category), category.size(), "#SONGCATEGORY:ORIGINAL TUNES;");
  s.add_song("ORIGINALTUNES", "Long Original Title Of A Tune", text);
  s.fill_library();
  s.game.settings.selection_time_limit = 60;
  s.open_selection();
  s.open_channel();
  s.frames(60);
  s.shot("time_limit_wheel");
  s.key('G', 20);
  s.frames(60 * 50);
  s.shot("time_limit_warning_double");
}

// The carousel while the songs of a first start are still being read: a library of 2000
// songs, frames in real time.
void adding_shot(const std::string& folder) {
  Shots s;
  s.folder = folder;
  for (int n = 0; n < 2000; ++n)
    s.song(n % 3 == 0   ? "Arcade"
           : n % 3 == 1 ? "Club"
                        : "Street",
           "Song " + std::to_string(n), {{"pump-single", 1 + n % 20}, {"pump-double", 5 + n % 15}});
  library_testing::write(s.settings_path(), "[settings]\nfirst_time=1\n");
  s.game.library.tunes.clear();
  s.host.set_real_time(true);
  s.engine.start(game::screens::startup);
  for (int frame = 0; frame < 600 && s.engine.screen().name() != game::screens::title; ++frame) s.frames(1);
  s.engine.goto_screen(game::screens::song_selection);
  s.frames(40);
  s.shot("carousel_adding_songs");
  // The wheel opened meanwhile gains the songs read after it.
  s.open_channel();
  s.frames(120);
  s.shot("wheel_while_songs_are_added");
}

// The settings' Reload songs picker over a dozen channels, on one of them.
void reload_picker_shot(const std::string& folder) {
  Shots s;
  s.folder = folder;
  const char* channels[] = {"01 First Era", "02 Second Era", "03 Third Era", "04 Fourth Era", "05 Fifth Era",
                            "06 Sixth Era", "07 Seventh Era", "08 Eighth Era", "09 Ninth Era", "10 Tenth Era",
                            "11 Eleventh Era", "12 Twelfth Era"};
  int n = 0, c = 0;
  for (const char* channel : channels)
    for (int k = 0, songs = 1 + (c++ * 7) % 12; k < songs; ++k)
      s.song(channel, "Song " + std::to_string(++n), {{"pump-single", 1 + n % 20}});
  s.fill_library();
  s.engine.start(game::screens::reload_songs);
  s.frames(30);
  s.shot("reload_songs_all_channels");
  for (int step = 0; step < 6; ++step) s.key('C', 2);
  s.frames(10);
  s.shot("reload_songs_one_channel");
  s.key(engine::keys::enter, 2);
  s.shot("reload_songs_reading_one_channel");
  // On a touch screen: a tap on the last row shown brings up the next ones.
  s.host.set_touch_screen(true);
  s.frames(200);
  s.engine.start(game::screens::reload_songs);
  s.frames(30);
  s.tap(480, 150 + 8 * 32);
  s.frames(10);
  s.shot("reload_songs_touch");
}

// A server with a board of twelve scores for every chart, the logged-in player's among them.
struct BoardServer {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  BoardServer() {
    server.Get("/pm/ranking/get_board.php", [](const httplib::Request& req, httplib::Response& res) {
      nlohmann::json rows = nlohmann::json::array();
      const char* players[] = {"STEPQUEEN", "ANA", "MARCO_P", "KENJI", "LUNA", "ROOK", "FELIX", "MAYA", "ODIN", "ZOE",
                               "IVO", "NELL"};
      const char* grades[] = {"SD", "SD", "SP", "SP", "A", "A", "A", "B", "B", "C", "C", "D"};
      for (int i = 0; i < 12; ++i)
        rows.push_back({{"player", players[i]}, {"country", (i * 5) % 15}, {"score", 998000 - i * 41230},
                        {"grade", grades[i]}, {"date", "2026-12-" + std::to_string(10 + i)}, {"play", "p" + std::to_string(i)}});
      nlohmann::json reply{{"return", 1}, {"count", 12}, {"rows", rows}};
      if (req.get_param_value("player") == "ANA") reply["own"] = {{"rank", 2}, {"score", 956770}, {"grade", "SD"}, {"play", "p1"}, {"date", "2026-12-11"}};
      res.set_content(reply.dump(), "application/json");
    });
    server.Get("/pm/ranking/get_record.php", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"return":1,"score":1996000,"player":"STEPQUEEN"})", "application/json");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  ~BoardServer() {
    server.stop();
    thread.join();
  }
};

// The level choice's info panel with the chart's best three, and the board window, in
// single and double play.
void board_shots(const std::string& folder) {
  BoardServer server;
  Shots s;
  s.folder = folder;
  s.game.paths.server = "http://127.0.0.1:" + std::to_string(server.port);
  s.game.profile.user_id = "ANA";
  s.game.profile.logged_in = true;
  s.song("Arcade", "Morning Run", {{"pump-single", 3}, {"pump-single", 7}, {"pump-double", 14}});
  s.fill_library();
  s.open_selection();
  s.open_channel();
  s.frames(20);
  const auto answered = [&] {
    return s.wheel()->level_choice().chart_board().state != selection::ChartBoard::State::asking &&
           s.wheel()->level_choice().world_record().state != selection::WorldRecord::State::asking;
  };
  s.key('S', 40);
  s.run_until(answered, 4000);
  s.shot("board_info_panel_single");
  s.key('B', 10);
  for (int row = 0; row < 11; ++row) s.key('C', 2);
  s.shot("board_window_single");
  s.key('B', 10);
  s.key('Q', 40);
  s.key('G', 40);
  s.run_until(answered, 4000);
  s.shot("board_info_panel_double");
  s.chord('Z', 'C', 2);
  s.frames(20);
  s.shot("board_window_double");
  s.host.set_touch_screen(true);
  s.frames(2);
  s.shot("board_window_touch");
  s.key('B', 10);
  s.frames(10);
  s.shot("level_choice_touch");
  s.key('Q', 10);
  s.key('Q', 60);
  s.shot("carousel_touch");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: select_screenshots OUTPUT_FOLDER\n";
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  {
    Shots s;
    s.folder = argv[1];
    s.fill_library();
    s.open_selection();
    s.shot("empty_library");
  }
  Shots s;
  s.folder = argv[1];
  s.song("Arcade", "Morning Run", {{"pump-single", 3}, {"pump-single", 7}, {"pump-single", 12}, {"pump-double", 14}});
  s.song("Arcade", "Night Drive", {{"pump-single", 5}, {"pump-single", 99}, {"pump-double", 9}, {"pump-double", 18}});
  s.song("Arcade", "Blue Circuit", {{"pump-single", 2}, {"pump-double", 21}});
  s.song("Club", "Heavy Step", {{"pump-single", 16}});
  s.fill_library();
  library::load_all_noteskins(s.game);
  s.open_selection();
  s.frames(30);
  s.shot("carousel");
  s.open_channel();
  s.frames(20);
  s.shot("wheel_browsing");
  s.key('C', 8);
  s.shot("wheel_song_slide");
  s.frames(30);
  s.key('S', 20);
  s.shot("level_choice_single");
  s.key('S', 2);
  s.shot("level_choice_single_armed");
  s.key('Q', 2);
  s.key('Q', 30);
  s.key('G', 20);
  s.key('C', 5);
  s.shot("level_choice_double_sliding");
  s.frames(15);
  s.shot("level_choice_double");
  for (const char* p = "ZCZCZC"; *p; ++p) s.key(*p, 2);
  s.frames(12);
  s.shot("command_window_rows");
  s.key('C', 2);  // Display
  s.key('S', 10);
  s.key('S', 2);  // NB
  s.key('C', 12);
  s.key('C', 12);
  s.key('S', 2);  // V
  s.key('C', 4);
  s.shot("command_window_value_sliding");
  s.frames(12);
  s.shot("command_window_value_choice");
  s.key('Q', 10);
  for (int row = 0; row < 3; ++row) s.key('C', 2);
  s.key('S', 10);
  s.key('S', 2);  // Mirror
  s.key('Q', 10);
  s.key('E', 12);
  s.frames(30);
  s.shot("status_column");

  for (const char* p = "ZCZCZC"; *p; ++p) s.key(*p, 2);  // the double play's window, in a row
  s.frames(12);
  s.key('C', 2);  // from Mirror, where the cursor was left, to the reset
  s.shot("command_window_double_reset_row");
  s.key('S', 2);
  s.shot("command_window_double_after_reset");
  s.key('C', 2);
  s.key('C', 2);  // Display
  s.key('S', 12);
  s.shot("command_window_double_value");

  adding_shot(argv[1]);
  reload_picker_shot(argv[1]);
  time_limit_shots(argv[1]);
  board_shots(argv[1]);
  return finding_shots(argv[1]);
}
