#pragma once
// The game's state that lives for the whole run, in a few plain structs owned by one Game
// object. Each struct says who writes it; the keys under which settings.dat stores them
// are in settings_file.cpp alone.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "chart/song_table.hpp"
#include "engine/engine.hpp"
#include "game/device.hpp"
#include "game/library_state.hpp"
#include "game/online_services.hpp"
#include "game/panel_bindings.hpp"
#include "game/panel_input.hpp"
#include "game/play_options.hpp"
#include "game/play_state.hpp"
#include "rules/progress.hpp"

namespace game {

// Touch pads 1 to 16 (element 0 unused): 1-6 single play, 7-16 double play.
inline constexpr int touch_pad_count = 16;
using PadCentres = std::array<double, touch_pad_count + 1>;

// The default centres of the touch pads, in design-surface units.
extern const PadCentres default_pad_x, default_pad_y;

// Which songs the wheel shows, and in what order. Written by start-up (from settings.dat)
// and the song selection's filter window.
enum class StyleFilter { any, single, double_play };
enum class SongOrder { folder, title, artist, bpm, highest_level, most_played, recently_played };
struct SongListChoice {
  StyleFilter style = StyleFilter::any;     // songs with a chart of this style
  int lowest_level = 0, highest_level = 0;  // of such a chart; 0 is no bound
  bool unplayed_only = false;               // songs never played on this machine
  std::string grade_below;                  // best grade worse than this ("SD" .. "D"); empty: any
  int lowest_bpm = 0, highest_bpm = 0;      // of the display BPM; 0 is no bound
  SongOrder order = SongOrder::folder;
  bool filters() const {
    return style != StyleFilter::any || lowest_level || highest_level || unplayed_only || !grade_below.empty() ||
           lowest_bpm || highest_bpm;
  }
};

// What the player has done with one song on this machine.
struct SongRecord {
  int plays = 0;
  std::int64_t last_played = 0;  // seconds since 1970; 0 never
  std::string best_grade;        // "SD" .. "F"; empty before the first graded play
};

// One chart of one song file: the file's digest, the style and the chart within it.
struct SongChart {
  std::string digest;
  Style style = Style::single;
  int chart = 0;
  bool operator==(const SongChart&) const = default;
  // The order of the maps keyed by charts (the web build's C++ library has no <=> of
  // strings to default one with).
  bool operator<(const SongChart& other) const {
    return std::tie(digest, style, chart) < std::tie(other.digest, other.style, other.chart);
  }
};

// The player's favourites and what they played, by song digest, and their best score of
// each chart. Written by start-up (from settings.dat), the song selection (favourites,
// plays) and the results (best grade, best scores).
struct PlayerSongs {
  std::unordered_set<std::string> favourites;
  std::unordered_map<std::string, SongRecord> records;
  std::map<SongChart, double> chart_bests;  // the song's best (of any chart) is SongTable::local_score
  const SongRecord* record(const std::string& digest) const {
    auto it = records.find(digest);
    return it == records.end() ? nullptr : &it->second;
  }
  double chart_best(const SongChart& chart) const {
    auto it = chart_bests.find(chart);
    return it == chart_bests.end() ? 0 : it->second;
  }
};

// The player's settings. Written by start-up (from settings.dat) and the settings screens.
struct Settings {
  bool vibrate = false;                                     // panels rumble the controller (or the phone) when pressed
  bool break_stage = true;                                  // a play fails when the life stays empty
  bool keep_login = false;                                  // the profile and the session are kept between runs
  double song_offset_ms = 0;                                // added to the music's start position in play
  bool tutorial_done = false;                               // the tutorial was played to its end once
  double pad_opacity = 1;                                   // of the touch pads in play, 0 to 1
  PadCentres pad_x = default_pad_x, pad_y = default_pad_y;  // where each touch pad is centred
  PanelBindings panel_bindings;                             // keys, mat buttons, debounce, touch pads' drawing
  bool fullscreen = false;                                  // the window fills the screen (F11)
  SongListChoice song_list;                                 // the song wheel's filter and order
  // Seconds the song selection waits for a player before it starts a song itself (for a
  // cabinet); 0, the default at home, for never.
  int selection_time_limit = 0;
};

// The choices of Settings::selection_time_limit, in the order the settings screen offers them.
inline constexpr int selection_time_limits[] = {0, 60, 99};

// The most characters of a user id: the account screens refuse a longer one, and a longer
// one from the server is cut.
inline constexpr std::size_t max_user_id_chars = 10;

// The player's account and progress. Written by start-up (the kept profile), the account
// screens and the play's submission (the server's profile). The texts start as
// placeholders that mean "not filled in".
struct Profile {
  std::string user_id = "USER_ID";
  // Only while the login or registration screen is filled in, or an older game's kept
  // password waits for its one login: a logged-in player has the session instead.
  std::string password = "PASSWORD";
  std::string name = "NAME";
  std::string last_name = "LAST NAME";
  std::string email = "EMAIL";
  int country = 0;  // frame of the flag picture
  int avatar = 0;
  int ban = 0;               // as the server reports it
  rules::Progress progress;  // level, credits, experience, grade counts, as the server keeps them
  // The server's session token of the logged-in player, sent with every request that acts
  // for them; empty when logged out.
  std::string session;
  bool logged_in = false;
  // The login screen logs in by itself when it opens: with the session (just registered),
  // or with an older game's kept password.
  bool auto_login = false;
};

// Where the player is in the menus and the song selection. Written by the main menu and
// the song selection; play and the results read it.
struct Selection {
  int menu_entry = 0;          // the main menu's entry, 0 Play to 4 How to play
  bool show_menu_hint = true;  // the main menu still shows how to use it
  int settings_entry = 0;      // the settings screen's focus, kept while its screens are open
  int song = 0;                // in the song table of the loaded channel
  Style style = Style::single;
  int chart = 0;  // among the song's charts of the chosen style
  // Back from practice: the wheel opens on the level choice of the same chart. Set by
  // practice as it leaves, cleared by the wheel.
  bool back_to_level_choice = false;
  // The channel whose songs the song table holds: a channel folder's number, one of the
  // channels made of the whole library below, or `no_channel`.
  int channel = -1;
  int shown_channel = 0;  // the channel the song selection's carousel shows (same numbers)
  static constexpr int no_channel = -1, all_songs = -2, favourites = -3, recently_played = -4;
};

// Where the game keeps its files and whom it talks to. Written by main().
struct Paths {
  std::string storage_root;  // the folder that holds the Pellomira folder
  std::string private_dir;   // settings.dat, the kept credential, the news copy
  std::string server = "http://127.0.0.1:8710";
  std::string social_page = "http://127.0.0.1:8710/pm/social";
  // The password may go to a server on another machine over plain http:// (a network of
  // the player's own; unsafe anywhere else).
  bool plain_http_allowed = false;

  std::string game_folder() const { return storage_root + "/Pellomira"; }
  std::string settings_file() const { return private_dir + "/settings.dat"; }
  std::string channels_folder() const { return game_folder() + "/channels"; }
  std::string original_tunes_folder() const { return channels_folder() + "/OriginalTunes"; }
  std::string noteskins_folder() const { return game_folder() + "/noteskins"; }
  std::string cache_folder() const { return game_folder() + "/cache"; }
  std::string replays_folder() const { return game_folder() + "/replays"; }
  std::string cache_file() const { return cache_folder() + "/ssc.cache"; }
};

struct Game {
  engine::Engine& engine;
  Device& device;
  Paths paths;

  Settings settings;
  Profile profile;
  PlayOptions options;
  Selection selection;
  bool news_shown = false;           // the server's news was shown in this run
  int custom_noteskin_count = 0;     // noteskins of the player's, after the built-in one
  PlayState play;                    // the play under way, and its last results
  PanelInput panels;                 // this frame's panels and menu actions, read before any object's step
  OnlineServices* online = nullptr;  // the game server's client, set by main()

  // The songs of the loaded channel (Selection::channel says which).
  chart::SongTable song_table;
  // Favourites and what was played, by song.
  PlayerSongs player_songs;
  // Channels, their songs, the song cache and the original tune packs.
  LibraryState library;
  // The built-in noteskin (number 0), the player's ones, and the slots play draws from.
  Noteskins noteskins;

  Game(engine::Engine& e, Device& d);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // The start values of the state (start-up runs this again on each restart).
  void reset_start_values();

 private:
  void read_panels();
};

// Portrait play is single play with the portrait option, on a 540 x 960 screen.
// A replay is played back as it was played.
inline bool portrait_play(const Game& game) {
  const bool portrait = game.play.run.replay ? game.play.run.replay->portrait : game.options.portrait;
  return game.selection.style == Style::single && portrait;
}

// Makes the folders of the storage layout that are missing, in order, then marks the
// game's folder for the media gallery to skip. Returns what stops the game from writing
// there ("Cannot write to FOLDER: permission denied"), empty when nothing does.
std::string make_storage_folders(Game& game);

}  // namespace game
