#pragma once
// The game's state that lives for the whole run, in a few plain structs reached through
// one Game object. Member names are the game's own vocabulary.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "chart/song_table.hpp"
#include "engine/engine.hpp"
#include "play/play_state.hpp"
#include "library/library_state.hpp"
#include "shell/device.hpp"

namespace shell {

// Section `settings` of settings.dat, and the touch-pad centres of `virtual_keys`.
struct Settings {
  double controls = 0;
  double vibrate = 0;
  double breakstage = 1;
  double keeplogin = 0;
  double cr_delay = 0;  // milliseconds
  double first_time = 0;
  double opacity = 1;
  // Pads 1 to 16 (element 0 unused), design-surface units.
  std::array<double, 17> vk_x{}, vk_y{};
  Settings();
};

// The default centres of the touch pads, pads 1 to 16.
extern const std::array<double, 17> default_vk_x, default_vk_y;

// The player's profile; the texts' start values are placeholders meaning "not filled in".
struct Profile {
  std::string player = "USER_ID";
  std::string pass = "PASSWORD";
  std::string name = "NAME";
  std::string lastname = "LAST NAME";
  std::string email = "EMAIL";
  double country = 0, avatar = 0, ban = 0, level = 0, cred = 0, pscore = 0, xp = 0, xp_max = 0;
  double psd = 0, psp = 0, pa = 0, pb = 0, pc = 0, pd = 0, pf = 0, pbs = 0;
  int logged = 0;
  int autologin = 0;
};

// Play options chosen in the command window; never stored, defaults at every run.
struct PlayOptions {
  double cmd_speed = 1;
  int cmd_judge = 0, cmd_nb = 0, cmd_fd = 0, cmd_v_ap = 0, cmd_ns = 0, cmd_mr = 0, cmd_mode = 0;
  std::string text_nb_fd = "HM";
};

// Where the player is in the menus and the song selection.
struct Selection {
  int menu_select = 0;
  int help_menu = 1;
  int select = 0;
  int select_type = 1;  // 1 single, 2 double
  int lvl_select = 0;
  int last_select = -1;
};

// Where the game keeps its files and whom it talks to.
struct Paths {
  std::string android_sd;     // storage root
  std::string private_dir;    // settings.dat, the kept credential, the news copy
  std::string server = "http://127.0.0.1:8710";
  std::string social_page = "http://127.0.0.1:8710/pm/social";

  std::string game_folder() const { return android_sd + "/Pellomira"; }
  std::string settings_file() const { return private_dir + "/settings.dat"; }
  std::string channels_folder() const { return game_folder() + "/channels"; }
  std::string original_tunes_folder() const { return channels_folder() + "/OriginalTunes"; }
  std::string cache_folder() const { return game_folder() + "/cache"; }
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
  int newscheck = 0;
  int totalns = 0;
  play::PlayState play;  // the play under way, and its last results

  // The songs of the channel loaded (Selection::last_select says which).
  chart::SongTable song_table;
  // Channels, their songs, the song cache and the original tune packs.
  library::LibraryState library;
  // The built-in noteskin (number 0), the player's ones, and the slots play draws from.
  library::Noteskins noteskins;

  Game(engine::Engine& e, Device& d) : engine(e), device(d) {}

  // The start values of every global (start-up runs this again on each restart).
  void reset_start_values();
};

}  // namespace shell
