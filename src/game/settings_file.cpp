#include "game/settings_file.hpp"

#include <limits>

#include "engine/core/log.hpp"
#include "game/game.hpp"

namespace game {
namespace {

constexpr const char* settings_section = "settings";
constexpr const char* profile_section = "local_profile";
constexpr const char* pads_section = "virtual_keys";
constexpr const char* bests_section = "local_score";
constexpr const char* controller_section = "controller";

struct ProfileNumber {
  const char* key;
  int Profile::*field;
};

// The whole-number keys of the kept profile and the profile fields they hold.
const ProfileNumber profile_numbers[] = {
    {"country", &Profile::country}, {"avatar", &Profile::avatar}, {"ban", &Profile::ban},
    {"level", &Profile::level},     {"cred", &Profile::credits},  {"bs", &Profile::broken_stages},
};

struct GradeKey {
  const char* key;
  int GradeCounts::*field;
};

const GradeKey grade_keys[] = {
    {"sd", &GradeCounts::sd}, {"sp", &GradeCounts::sp}, {"a", &GradeCounts::a}, {"b", &GradeCounts::b},
    {"c", &GradeCounts::c},   {"d", &GradeCounts::d},   {"f", &GradeCounts::f},
};

constexpr const char panel_keys[] = "ZQSECVRGYN";
constexpr int max_controller_button = 1023;  // far beyond any controller; -1 is no button

bool read_flag(const engine::IniFile& file, const char* key, bool fallback) {
  return file.read_real(settings_section, key, fallback ? 1 : 0) == 1;
}

// Any number in the file fits: one beyond an int is held at its end.
int read_whole(const engine::IniFile& file, const char* section, const std::string& key) {
  return file.read_int(section, key, 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

}  // namespace

void read_settings(Game& game) {
  engine::IniFile file = engine::IniFile::load(game.paths.settings_file());
  Settings& s = game.settings;
  s.vibrate = read_flag(file, "vibrate", false);
  s.break_stage = read_flag(file, "breakstage", true);
  s.keep_login = read_flag(file, "keeplogin", false);
  // A song offset beyond 10 s either way is no offset a player means.
  s.song_offset_ms = file.read_number(settings_section, "cr_delay", 0, -10'000, 10'000);
  s.tutorial_done = read_flag(file, "first_time", false);
  s.pad_opacity = file.read_number(settings_section, "opacity", 1, 0, 1);

  if (s.keep_login) {
    Profile& p = game.profile;
    p.user_id = file.read_string(profile_section, "player", "USER_ID");
    p.name = file.read_string(profile_section, "name", "NAME");
    p.last_name = file.read_string(profile_section, "last_name", "LAST NAME");
    p.email = file.read_string(profile_section, "email", "EMAIL");
    for (const auto& n : profile_numbers) p.*n.field = read_whole(file, profile_section, n.key);
    for (const auto& g : grade_keys) p.grades.*g.field = read_whole(file, profile_section, g.key);
    p.total_score = file.read_real(profile_section, "pscore", 0);
    p.experience = file.read_real(profile_section, "xp", 0);
    p.experience_needed = file.read_real(profile_section, "xp_max", 0);
    std::string kept = game.device.read_password();
    if (!kept.empty()) p.password = kept;
    // A file from an earlier version kept the password in the clear: move it out.
    if (file.key_exists(profile_section, "pass")) {
      p.password = file.read_string(profile_section, "pass", "PASSWORD");
      game.device.store_password(p.password);
      file.delete_key(profile_section, "pass");
      if (!file.save()) engine::log_line("settings: cannot remove the old password from settings.dat");
    }
  }

  for (int pad = 1; pad <= touch_pad_count; ++pad) {
    // A pad may reach past the edge, but not so far that its place stops being a number.
    s.pad_x[pad] = file.read_number(pads_section, "x" + std::to_string(pad), default_pad_x[pad], -960, 1920);
    s.pad_y[pad] = file.read_number(pads_section, "y" + std::to_string(pad), default_pad_y[pad], -540, 1080);
  }
  game.profile.logged_in = s.keep_login;
  game.engine.input().set_button_map(read_controller_map(file));
}

void write_local_profile(Game& game) {
  engine::IniFile file = engine::IniFile::load(game.paths.settings_file());
  const Profile& p = game.profile;
  file.write_string(profile_section, "player", p.user_id);
  file.write_string(profile_section, "name", p.name);
  file.write_string(profile_section, "email", p.email);
  for (const auto& n : profile_numbers) file.write_real(profile_section, n.key, p.*n.field);
  for (const auto& g : grade_keys) file.write_real(profile_section, g.key, p.grades.*g.field);
  file.write_real(profile_section, "pscore", p.total_score);
  file.write_real(profile_section, "xp", p.experience);
  file.write_real(profile_section, "xp_max", p.experience_needed);
  file.delete_key(profile_section, "pass");
  if (!file.save()) engine::log_line("settings: cannot write the profile to settings.dat");
  game.device.store_password(p.password);
}

double read_local_best(const engine::IniFile& file, const std::string& song_digest) {
  return file.read_real(bests_section, song_digest, 0);
}

bool write_local_best(const Game& game, const std::string& song_digest, double score) {
  engine::IniFile file = engine::IniFile::load(game.paths.settings_file());
  file.write_real(bests_section, song_digest, score);
  return file.save();
}

bool write_tutorial_done(const Game& game) {
  engine::IniFile file = engine::IniFile::load(game.paths.settings_file());
  file.write_real(settings_section, "first_time", 1);
  return file.save();
}

std::map<int, engine::Key> read_controller_map(const engine::IniFile& file) {
  std::map<int, engine::Key> map;
  for (int i = 0; panel_keys[i]; ++i) {
    std::string key = std::string("button_") + panel_keys[i];
    const int button = file.read_int(controller_section, key, i, -1, max_controller_button);
    if (button >= 0) map[button] = engine::Key(panel_keys[i]);
  }
  return map;
}

}  // namespace game
