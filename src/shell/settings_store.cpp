/*
 * Moves the player's settings between settings.dat and the game's memory, with the password kept
 * in the device's credential store. read_settings loads the file once and fills the settings, the
 * pad centres, the button map and, if the login is kept, the profile. write_local_profile goes the
 * other way for the profile and relies on the same table of numeric keys, so both sides agree on
 * names and fields.
 */
#include "shell/settings_store.hpp"

#include "engine/core/log.hpp"
#include "shell/game.hpp"

namespace shell {
namespace {

struct ProfileNumber {
  const char* key;
  double Profile::*field;
};

// The numeric keys of `local_profile` and the profile fields they hold.
constexpr ProfileNumber profile_numbers[] = {
    {"country", &Profile::country}, {"avatar", &Profile::avatar}, {"ban", &Profile::ban},
    {"level", &Profile::level},     {"cred", &Profile::cred},     {"pscore", &Profile::pscore},
    {"xp", &Profile::xp},           {"xp_max", &Profile::xp_max}, {"sd", &Profile::psd},
    {"sp", &Profile::psp},          {"a", &Profile::pa},          {"b", &Profile::pb},
    {"c", &Profile::pc},            {"d", &Profile::pd},          {"f", &Profile::pf},
    {"bs", &Profile::pbs},
};

// The place of a letter is also its default button: Z is 0, N is 9. Reordering the letters would
// change the buttons of players who have set none. The closing zero ends the loop in
// read_controller_map.
constexpr const char panel_keys[] = "ZQSECVRGYN";
constexpr int max_controller_button = 1023;  // far beyond any controller; -1 is no button

}  // namespace

void read_settings(Game& game) {
  engine::IniFile file = engine::IniFile::load(game.paths.settings_file());
  Settings& s = game.settings;
  s.controls = file.read_real("settings", "controls", 0);
  s.vibrate = file.read_real("settings", "vibrate", 0);
  s.breakstage = file.read_real("settings", "breakstage", 1);
  s.keeplogin = file.read_real("settings", "keeplogin", 0);
  // A song offset beyond 10 s either way is no offset a player means.
  s.cr_delay = file.read_number("settings", "cr_delay", 0, -10'000, 10'000);
  s.first_time = file.read_real("settings", "first_time", 0);
  s.opacity = file.read_number("settings", "opacity", 1, 0, 1);

  if (s.keeplogin == 1) {
    Profile& p = game.profile;
    p.player = file.read_string("local_profile", "player", "USER_ID");
    p.name = file.read_string("local_profile", "name", "NAME");
    p.lastname = file.read_string("local_profile", "last_name", "LAST NAME");
    p.email = file.read_string("local_profile", "email", "EMAIL");
    for (const auto& n : profile_numbers) p.*n.field = file.read_real("local_profile", n.key, 0);
    // An empty answer leaves the password in the profile as it was.
    std::string kept = game.device.android_read_credential();
    if (!kept.empty()) p.pass = kept;
    // A file from an earlier version kept the password in the clear: move it out.
    if (file.key_exists("local_profile", "pass")) {
      p.pass = file.read_string("local_profile", "pass", "PASSWORD");
      // Stored before the key is deleted and the file saved. If that save fails, the key is still
      // in the file and the move is made again at the next start.
      game.device.android_store_credential(p.pass);
      file.delete_key("local_profile", "pass");
      if (!file.save()) engine::log_line("settings: cannot remove the old password from settings.dat");
    }
  }

  // Pads count from 1, in the arrays as in the file's keys x1 to x16.
  for (int pad = 1; pad <= 16; ++pad) {
    // A pad may reach past the edge, but not so far that its place stops being a number.
    s.vk_x[pad] = file.read_number("virtual_keys", "x" + std::to_string(pad), default_vk_x[pad], -960, 1920);
    s.vk_y[pad] = file.read_number("virtual_keys", "y" + std::to_string(pad), default_vk_y[pad], -540, 1080);
  }
  // Whether the player starts logged in follows from the kept login alone, not from what the
  // profile holds.
  game.profile.logged = s.keeplogin == 1 ? 1 : 0;
  game.engine.input().set_button_map(read_controller_map(file));
}

void write_local_profile(Game& game) {
  // Loading first keeps the sections that are not changed here, since save writes the whole file.
  engine::IniFile file = engine::IniFile::load(game.paths.settings_file());
  const Profile& p = game.profile;
  file.write_string("local_profile", "player", p.player);
  file.write_string("local_profile", "name", p.name);
  file.write_string("local_profile", "email", p.email);
  for (const auto& n : profile_numbers) file.write_real("local_profile", n.key, p.*n.field);
  file.delete_key("local_profile", "pass");
  if (!file.save()) engine::log_line("settings: cannot write the profile to settings.dat");
  game.device.android_store_credential(p.pass);
}

// The map runs from button to panel, so a button named twice goes to the later letter: with
// button_Q set to 0 and Z at its default 0, button 0 plays Q and Z has none. A value of -1 leaves
// its panel without a button.
std::map<int, engine::Key> read_controller_map(const engine::IniFile& file) {
  std::map<int, engine::Key> map;
  for (int i = 0; panel_keys[i]; ++i) {
    std::string key = std::string("button_") + panel_keys[i];
    const int button = file.read_int("controller", key, i, -1, max_controller_button);
    if (button >= 0) map[button] = engine::Key(panel_keys[i]);
  }
  return map;
}

}  // namespace shell
