/*
 * Moves the player's settings, kept profile, key bindings, song list and scores between the game's
 * memory and one INI file. read_settings fills the game from a single load, with the login's
 * secret coming from the device's credential store instead of the file. Each writer loads the file
 * afresh, changes its own keys and saves it whole, so what the other writers stored stays. Tables
 * pair the stored names with fields or enum values, and reading and writing go through the same
 * table, which keeps the two directions in step.
 */
#include "game/settings_file.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <limits>
#include <optional>

#include "engine/core/log.hpp"
#include "engine/input_script.hpp"
#include "game/game.hpp"

namespace game {
namespace {

constexpr const char* settings_section = "settings";
// Read only when `keeplogin` is 1, and deleted as a whole by forget_local_profile, so anything
// that must outlast a logout belongs in another section.
constexpr const char* profile_section = "local_profile";
constexpr const char* pads_section = "virtual_keys";
constexpr const char* bests_section = "local_score";
// What the credential store holds for a kept login: this, then the session token. Any
// other text is the password an older game kept there.
constexpr const char* session_credential_prefix = "session=";
constexpr const char* keyboard_section = "keyboard";
constexpr const char* controller_section = "controller";

// A key of the kept profile and the field of `Owner` it holds.
template <class Owner, class Value>
struct ProfileKey {
  const char* key;
  // A pointer to a member: for the entry "bs", `p.*n.field` is `p.broken_stages`. A new number to
  // keep needs just a new table row, since the read and write loops both walk the table.
  Value Owner::*field;
};

// The whole-number keys of the kept account.
const ProfileKey<Profile, int> account_numbers[] = {
    {"country", &Profile::country}, {"avatar", &Profile::avatar}, {"ban", &Profile::ban}};

// The keys of the kept progress: whole numbers, grade counts and the others.
using rules::GradeCounts;
using rules::Progress;
const ProfileKey<Progress, int> progress_wholes[] = {
    {"level", &Progress::level}, {"cred", &Progress::credits}, {"bs", &Progress::broken_stages}};
const ProfileKey<GradeCounts, int> grade_keys[] = {
    {"sd", &GradeCounts::all_perfect},
    {"sp", &GradeCounts::full_combo},
    {"a", &GradeCounts::a},
    {"b", &GradeCounts::b},
    {"c", &GradeCounts::c},
    {"d", &GradeCounts::d},
    {"f", &GradeCounts::f},
};
// Apart from the whole numbers because these are read with read_real, which is given no range
// here, and may have a fraction.
const ProfileKey<Progress, double> progress_reals[] = {
    {"pscore", &Progress::total_score}, {"xp", &Progress::experience}, {"xp_max", &Progress::experience_needed}};

// The panels' keys in the sections `keyboard` and `controller` are named after the
// panels' first keys: `key_Z` holds the name of the key that plays the down-left panel,
// `button_Z` the number of its controller button.
constexpr const char first_panel_keys[] = "ZQSECVRGYN";
constexpr int max_controller_button = 1023;  // far beyond any controller; -1 is no button
std::string keyboard_key(int index) { return std::string("key_") + first_panel_keys[index]; }
std::string controller_key(int index) { return std::string("button_") + first_panel_keys[index]; }

// A choice stored by its name: one table per choice, read and written through it.
template <typename Choice>
struct ChoiceName {
  Choice choice;
  const char* name;
};
template <typename Choice, std::size_t count>
void read_choice(const ChoiceName<Choice> (&names)[count], const std::string& stored, Choice& choice) {
  // A name that is not in the table leaves `choice` as it was, so the caller's default stands when
  // the file holds an unknown word.
  for (const auto& n : names)
    if (stored == n.name) choice = n.choice;
}
template <typename Choice, std::size_t count>
const char* name_of(const ChoiceName<Choice> (&names)[count], Choice choice) {
  for (const auto& n : names)
    if (n.choice == choice) return n.name;
  // A value without a row is stored under the first row's name, so the first row should be the
  // choice to fall back on.
  return names[0].name;
}

constexpr ChoiceName<TouchPadDrawing> touch_pad_drawings[] = {
    {TouchPadDrawing::automatic, "automatic"}, {TouchPadDrawing::always, "always"}, {TouchPadDrawing::never, "never"}};

// The song wheel's filter and order, the favourites and what was played of each song (by
// its digest, as the local bests).
constexpr const char* song_list_section = "song_list";
constexpr const char* favourites_section = "favourites";
constexpr const char* play_count_section = "play_count";
constexpr const char* last_played_section = "last_played";
constexpr const char* best_grade_section = "best_grade";
// The best score of each chart, keyed "DIGEST-single-K" or "DIGEST-double-K" (K the chart
// within its style, from 0), beside the song's best in `local_score`.
constexpr const char* chart_bests_section = "chart_best";

// The counterpart of chart_of_key: digest "ab12", double style and chart 2 give "ab12-double-2".
// The two must change together, or stored bests are no longer found.
std::string chart_best_key(const SongChart& c) {
  return c.digest + (c.style == Style::double_play ? "-double-" : "-single-") + std::to_string(c.chart);
}

// Splits a stored key back into digest, style and chart number, or gives nothing when it does not
// have that form. "ab12-single-0" is chart 0 of the single style; "-single-0" has no digest and
// "ab12-single-x" no number, so both are turned down.
std::optional<SongChart> chart_of_key(const std::string& key) {
  for (const Style style : {Style::single, Style::double_play}) {
    const std::string middle = style == Style::double_play ? "-double-" : "-single-";
    const std::size_t at = key.find(middle);
    if (at == std::string::npos || at == 0) continue;
    const std::string number = key.substr(at + middle.size());
    // At most four digits, so 9999 is the highest chart and std::stoi can neither throw nor
    // overflow on an edited file.
    if (number.empty() || number.size() > 4 ||
        !std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); }))
      return std::nullopt;
    return SongChart{key.substr(0, at), style, std::stoi(number)};
  }
  return std::nullopt;
}

constexpr ChoiceName<StyleFilter> style_filter_names[] = {
    {StyleFilter::any, "any"}, {StyleFilter::single, "single"}, {StyleFilter::double_play, "double"}};
constexpr ChoiceName<SongOrder> song_order_names[] = {
    {SongOrder::folder, "folder"},          {SongOrder::title, "title"},
    {SongOrder::artist, "artist"},          {SongOrder::bpm, "bpm"},
    {SongOrder::highest_level, "level"},    {SongOrder::most_played, "plays"},
    {SongOrder::recently_played, "recent"},
};
// The order is from best to worst and grade_rank returns the position in it, so moving an entry
// changes how grades compare. The names are also the text stored in the file.
constexpr const char* grade_names[] = {"SD", "SP", "A", "B", "C", "D", "F"};

SongListChoice read_song_list(const engine::IniFile& file) {
  SongListChoice c;
  // The default here is a name from the table, so a file without the key selects StyleFilter::any,
  // while an unknown name keeps what SongListChoice starts with.
  const std::string style = file.read_string(song_list_section, "style", "any");
  read_choice(style_filter_names, style, c.style);
  constexpr int most_level = 99, most_bpm = 10'000;
  c.lowest_level = file.read_int(song_list_section, "lowest_level", 0, 0, most_level);
  c.highest_level = file.read_int(song_list_section, "highest_level", 0, 0, most_level);
  c.unplayed_only = file.read_real(song_list_section, "unplayed", 0) == 1;
  const std::string grade = file.read_string(song_list_section, "grade_below", "");
  // Only a grade from the table is taken over; other text leaves `grade_below` at its initial
  // value.
  for (const char* g : grade_names)
    if (grade == g) c.grade_below = g;
  c.lowest_bpm = file.read_int(song_list_section, "lowest_bpm", 0, 0, most_bpm);
  c.highest_bpm = file.read_int(song_list_section, "highest_bpm", 0, 0, most_bpm);
  const std::string order = file.read_string(song_list_section, "order", "folder");
  read_choice(song_order_names, order, c.order);
  return c;
}

PlayerSongs read_player_songs(const engine::IniFile& file) {
  PlayerSongs p;
  // The song digests are the keys of these sections, so the sections themselves list which songs
  // have an entry. A favourite counts only when its value is exactly 1.
  for (const std::string& digest : file.keys(favourites_section))
    if (file.read_real(favourites_section, digest, 0) == 1) p.favourites.insert(digest);
  // The play count, last play and best grade sit in three sections and meet in one record per
  // digest. Indexing the map creates the record, so a song found in just one section still gets
  // one, with the other fields at their defaults.
  for (const std::string& digest : file.keys(play_count_section))
    p.records[digest].plays = file.read_int(play_count_section, digest, 0, 0, std::numeric_limits<int>::max());
  // The time is stored as a real number. Up to the limit of 1e15 a double holds every whole number
  // exactly, as its exact range ends near 9e15, so the cast to 64 bits loses nothing.
  for (const std::string& digest : file.keys(last_played_section))
    p.records[digest].last_played =
        static_cast<std::int64_t>(file.read_number(last_played_section, digest, 0, 0, 1e15));
  for (const std::string& digest : file.keys(best_grade_section)) {
    const std::string grade = file.read_string(best_grade_section, digest, "");
    // The record is touched only after the grade is recognised, so an unknown grade alone does not
    // create an entry for the song.
    for (const char* g : grade_names)
      if (grade == g) p.records[digest].best_grade = g;
  }
  for (const std::string& key : file.keys(chart_bests_section)) {
    // A key that chart_of_key cannot split is passed over here but stays in the file, since no
    // writer removes it.
    if (const std::optional<SongChart> chart = chart_of_key(key))
      p.chart_bests[*chart] = file.read_number(chart_bests_section, key, 0, 0, 1e15);
  }
  return p;
}

bool read_flag(const engine::IniFile& file, const char* key, bool fallback) {
  // The fallback applies when the key is absent. A stored number other than 1, such as 0 or 2,
  // reads as false even where the fallback is true.
  return file.read_real(settings_section, key, fallback ? 1 : 0) == 1;
}

// The keys and buttons as stored, given in panel order with the Keys & mat screen's rule (a
// key taken from another panel changes places), so no key ever plays two panels; a panel
// whose stored key is unknown keeps its default.
PanelBindings read_panel_bindings(const engine::IniFile& file) {
  PanelBindings c;
  // Panels count from 1 in assign_key and assign_button but from 0 in the arrays and key names,
  // hence `i + 1`. When two panels name the same key, the later one gets it and the earlier one
  // takes what the later one held; with distinct keys the result is just what was stored.
  for (int i = 0; i < panel_count; ++i) {
    const std::string name = file.read_string(keyboard_section, keyboard_key(i), "");
    if (const auto key = engine::key_from_name(name)) {
      c.assign_key(i + 1, *key);
    } else if (!name.empty()) {
      engine::log_line("settings: unknown key \"" + name + "\" for a panel; it keeps its default");
    }
    // Without a stored value, panel `i + 1` asks for button `i`, so the defaults differ from panel
    // to panel.
    const int button = file.read_int(controller_section, controller_key(i), i, -1, max_controller_button);
    if (button < 0) {
      // Set directly and not through assign_button, because "no button" may hold for several
      // panels at once and must not change places between them.
      c.buttons[i] = -1;
    } else {
      c.assign_button(i + 1, button);
    }
  }
  c.debounce_ms = file.read_int(controller_section, "debounce_ms", 0, 0, max_debounce_ms);
  const std::string drawing = file.read_string(settings_section, "touch_pads", "automatic");
  read_choice(touch_pad_drawings, drawing, c.touch_pads);
  return c;
}

// Loads the file, lets `change` write its keys and saves it whole.
template <class Change>
bool change_file(const Game& game, const char* what, Change&& change) {
  // The file is loaded again for each change instead of being kept, so keys that another writer
  // saved in the meantime are not overwritten with old values. `change` runs before this function
  // returns, which is why the callers' lambdas can capture by reference.
  engine::IniFile file = engine::IniFile::load(game.paths.settings_file());
  change(file);
  if (file.save()) return true;
  engine::log_line(std::string("settings: cannot write ") + what + " to " + game.paths.settings_file());
  return false;
}

// Any number in the file fits: one beyond an int is held at its end.
int read_whole(const engine::IniFile& file, const char* section, const std::string& key) {
  return file.read_int(section, key, 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

void read_progress(const engine::IniFile& file, Progress& p) {
  // A missing key becomes 0 and replaces what `p` held; nothing is left over from before the read.
  for (const auto& n : progress_wholes) p.*n.field = read_whole(file, profile_section, n.key);
  for (const auto& g : grade_keys) p.grades.*g.field = read_whole(file, profile_section, g.key);
  for (const auto& n : progress_reals) p.*n.field = file.read_real(profile_section, n.key, 0);
}

void write_progress(engine::IniFile& file, const Progress& p) {
  // write_real serves for the whole numbers too: a double holds every 32-bit int exactly, so they
  // come back unchanged through read_whole.
  for (const auto& n : progress_wholes) file.write_real(profile_section, n.key, p.*n.field);
  for (const auto& g : grade_keys) file.write_real(profile_section, g.key, p.grades.*g.field);
  for (const auto& n : progress_reals) file.write_real(profile_section, n.key, p.*n.field);
}

}  // namespace

// Order matters in here: `keep_login` must be known before the profile is read, an old password
// must move before the credential is fetched, and `logged_in` is worked out last, from the session
// found on the way.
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
    // With `keeplogin` set but a key absent, these capitalised texts stand in for the value, so a
    // profile field can hold "USER_ID" or "NAME" without any login behind it.
    p.user_id = file.read_string(profile_section, "player", "USER_ID");
    p.name = file.read_string(profile_section, "name", "NAME");
    p.last_name = file.read_string(profile_section, "last_name", "LAST NAME");
    p.email = file.read_string(profile_section, "email", "EMAIL");
    for (const auto& n : account_numbers) p.*n.field = read_whole(file, profile_section, n.key);
    read_progress(file, p.progress);
    // A file from an earlier version kept the password in the clear: it moves to the
    // credential store, as an older game kept it there, until the next login replaces it.
    if (file.key_exists(profile_section, "pass")) {
      // Done before read_credential below, so that this same start can already log in with the
      // moved password.
      game.device.store_credential(file.read_string(profile_section, "pass", "PASSWORD"));
      file.delete_key(profile_section, "pass");
      if (!file.save()) engine::log_line("settings: cannot remove the old password from settings.dat");
    }
    const std::string kept = game.device.read_credential();
    // The prefix tells the two kinds of credential apart: "session=abc" gives the session "abc",
    // and text without the prefix is taken as a password. write_local_profile must therefore put
    // the same prefix before the token.
    if (kept.starts_with(session_credential_prefix)) {
      p.session = kept.substr(std::string_view(session_credential_prefix).size());
    } else if (!kept.empty()) {
      // An older game's kept password: the next account screen logs in with it once.
      p.password = kept;
      p.auto_login = true;
    }
  }

  // Pads are numbered from 1, in the stored keys `x1`, `y1` and so on as well as in the arrays, so
  // entry 0 is not filled here.
  for (int pad = 1; pad <= touch_pad_count; ++pad) {
    // A pad may reach past the edge, but not so far that its place stops being a number.
    s.pad_x[pad] = file.read_number(pads_section, "x" + std::to_string(pad), default_pad_x[pad], -960, 1920);
    s.pad_y[pad] = file.read_number(pads_section, "y" + std::to_string(pad), default_pad_y[pad], -540, 1080);
  }
  s.panel_bindings = read_panel_bindings(file);
  s.fullscreen = read_flag(file, "fullscreen", false);
  // Only the choices the settings screen offers; anything else is no limit.
  s.selection_time_limit = file.read_int(settings_section, "select_time_limit", 0, 0, 99);
  // The range 0 to 99 alone is not enough: a number within it that is missing from
  // `selection_time_limits` would be one the settings screen cannot show, so it becomes 0.
  if (std::find(std::begin(selection_time_limits), std::end(selection_time_limits), s.selection_time_limit) ==
      std::end(selection_time_limits))
    s.selection_time_limit = 0;
  s.song_list = read_song_list(file);
  game.player_songs = read_player_songs(file);
  // An older game's password alone does not count as logged in: it leaves the session empty and
  // sets `auto_login` instead, and the player is logged in only once that login succeeds.
  game.profile.logged_in = s.keep_login && !game.profile.session.empty();
}

// Needs only the path, not a Game, so the window's state can be asked for before the rest of the
// settings are read.
bool read_fullscreen(const std::string& settings_file) {
  return read_flag(engine::IniFile::load(settings_file), "fullscreen", false);
}

bool write_switches(const Game& game) {
  const Settings& s = game.settings;
  return change_file(game, "the switches", [&](engine::IniFile& file) {
    file.write_real(settings_section, "vibrate", s.vibrate ? 1 : 0);
    file.write_real(settings_section, "breakstage", s.break_stage ? 1 : 0);
    file.write_real(settings_section, "keeplogin", s.keep_login ? 1 : 0);
  });
}

bool write_song_offset(const Game& game) {
  return change_file(game, "the song offset", [&](engine::IniFile& file) {
    file.write_real(settings_section, "cr_delay", game.settings.song_offset_ms);
  });
}

bool write_pad_opacity(const Game& game) {
  return change_file(game, "the pad opacity", [&](engine::IniFile& file) {
    file.write_real(settings_section, "opacity", game.settings.pad_opacity);
  });
}

// Both ends are included, so one pad is stored by giving its number twice. The numbers must lie
// within 1 to `touch_pad_count`, as they index the pad arrays directly.
bool write_pad_centres(const Game& game, int first_pad, int last_pad) {
  return change_file(game, "the pad positions", [&](engine::IniFile& file) {
    for (int pad = first_pad; pad <= last_pad; ++pad) {
      file.write_real(pads_section, "x" + std::to_string(pad), game.settings.pad_x[pad]);
      file.write_real(pads_section, "y" + std::to_string(pad), game.settings.pad_y[pad]);
    }
  });
}

bool write_panel_bindings(const Game& game) {
  const PanelBindings& c = game.settings.panel_bindings;
  return change_file(game, "the keys and buttons", [&](engine::IniFile& file) {
    // All panels are written, not just the one the player changed, because taking a key from
    // another panel changes that panel too. A button of -1 is stored as it is and read back as no
    // button.
    for (int i = 0; i < panel_count; ++i) {
      file.write_string(keyboard_section, keyboard_key(i), engine::key_name(c.keys[i]));
      file.write_real(controller_section, controller_key(i), c.buttons[i]);
    }
    file.write_real(controller_section, "debounce_ms", c.debounce_ms);
    file.write_string(settings_section, "touch_pads", name_of(touch_pad_drawings, c.touch_pads));
  });
}

bool write_fullscreen(const Game& game) {
  return change_file(game, "the full-screen choice", [&](engine::IniFile& file) {
    file.write_real(settings_section, "fullscreen", game.settings.fullscreen ? 1 : 0);
  });
}

bool write_selection_time_limit(const Game& game) {
  return change_file(game, "the selection time limit", [&](engine::IniFile& file) {
    file.write_real(settings_section, "select_time_limit", game.settings.selection_time_limit);
  });
}

// Call it after a login has filled game.profile, as it copies the profile as it stands. Deleting
// `pass` also keeps the next start from moving an outdated password into the credential store.
void write_local_profile(Game& game) {
  engine::IniFile file = engine::IniFile::load(game.paths.settings_file());
  const Profile& p = game.profile;
  file.write_string(profile_section, "player", p.user_id);
  file.write_string(profile_section, "name", p.name);
  file.write_string(profile_section, "email", p.email);
  for (const auto& n : account_numbers) file.write_real(profile_section, n.key, p.*n.field);
  write_progress(file, p.progress);
  file.delete_key(profile_section, "pass");
  file.write_real(settings_section, "keeplogin", game.settings.keep_login ? 1 : 0);
  if (!file.save()) engine::log_line("settings: cannot write the profile to settings.dat");
  // What is stored is the session token, and only for a player who wants the login kept; otherwise
  // the credential store is left as it was. This happens even when the file could not be saved.
  if (game.settings.keep_login && !p.session.empty())
    game.device.store_credential(session_credential_prefix + p.session);
}

// Does not look at `keep_login`: the keys are written either way, but read_settings takes them up
// again only when `keeplogin` is 1.
void write_profile_progress(const Game& game) {
  engine::IniFile file = engine::IniFile::load(game.paths.settings_file());
  // The level too: a level-up must outlast the run.
  write_progress(file, game.profile.progress);
  if (!file.save()) engine::log_line("settings: cannot write the profile's progress to settings.dat");
}

bool forget_local_profile(Game& game) {
  engine::IniFile file = engine::IniFile::load(game.paths.settings_file());
  file.delete_section(profile_section);
  file.write_real(settings_section, "keeplogin", 0);
  // Cleared before the save and whatever its result, so a file that cannot be written does not
  // keep the login secret in the store. game.profile and game.settings are not changed here; the
  // caller has to reset them.
  game.device.clear_credential();
  if (file.save()) return true;
  engine::log_line("settings: cannot remove the profile from settings.dat");
  return false;
}

// Takes a loaded file, so that a caller can look up many songs with one load. A stored 0 and no
// entry look the same.
double read_local_best(const engine::IniFile& file, const std::string& song_digest) {
  return file.read_real(bests_section, song_digest, 0);
}

// Stores the score without comparing it with the old one, so the caller must first check that it
// is better; a lower score would replace the best.
bool write_local_best(const Game& game, const std::string& song_digest, double score) {
  return change_file(game, "the local best",
                     [&](engine::IniFile& file) { file.write_real(bests_section, song_digest, score); });
}

// As with the song's best, no comparison is made, and game.player_songs is not updated: the caller
// keeps the copy in memory in step.
bool write_chart_best(const Game& game, const SongChart& chart, double score) {
  return change_file(game, "the chart's best",
                     [&](engine::IniFile& file) { file.write_real(chart_bests_section, chart_best_key(chart), score); });
}

bool write_tutorial_done(const Game& game) {
  // The key's name reads the other way round: `first_time` at 1 means the tutorial is done, and
  // read_settings loads it into `tutorial_done` that way.
  return change_file(game, "the tutorial's end",
                     [&](engine::IniFile& file) { file.write_real(settings_section, "first_time", 1); });
}

bool write_song_list(const Game& game) {
  const SongListChoice& c = game.settings.song_list;
  return change_file(game, "the song list's filter", [&](engine::IniFile& file) {
    file.write_string(song_list_section, "style", name_of(style_filter_names, c.style));
    file.write_real(song_list_section, "lowest_level", c.lowest_level);
    file.write_real(song_list_section, "highest_level", c.highest_level);
    file.write_real(song_list_section, "unplayed", c.unplayed_only ? 1 : 0);
    file.write_string(song_list_section, "grade_below", c.grade_below);
    file.write_real(song_list_section, "lowest_bpm", c.lowest_bpm);
    file.write_real(song_list_section, "highest_bpm", c.highest_bpm);
    file.write_string(song_list_section, "order", name_of(song_order_names, c.order));
  });
}

bool write_favourite(const Game& game, const std::string& song_digest, bool favourite) {
  return change_file(game, "a favourite", [&](engine::IniFile& file) {
    if (favourite) {
      file.write_real(favourites_section, song_digest, 1);
    } else {
      // Removing the key instead of storing 0 keeps the section down to the real favourites, which
      // read_player_songs walks at each start.
      file.delete_key(favourites_section, song_digest);
    }
  });
}

bool write_song_record(const Game& game, const std::string& song_digest) {
  const SongRecord* record = game.player_songs.record(song_digest);
  // A song without a record has nothing to store, which counts as success; the file is not even
  // loaded.
  if (!record) return true;
  return change_file(game, "what was played", [&](engine::IniFile& file) {
    file.write_real(play_count_section, song_digest, record->plays);
    file.write_real(last_played_section, song_digest, static_cast<double>(record->last_played));
    // Without a grade the key is left alone, so a grade already in the file is not replaced by an
    // empty text.
    if (!record->best_grade.empty()) file.write_string(best_grade_section, song_digest, record->best_grade);
  });
}

// A lower rank is a better grade: "A" gives 2 and "F" 6. An empty or unknown grade gives 7, so it
// compares as worse than "F" and any real grade beats it.
int grade_rank(const std::string& grade) {
  for (int rank = 0; rank < static_cast<int>(std::size(grade_names)); ++rank)
    if (grade == grade_names[rank]) return rank;
  return static_cast<int>(std::size(grade_names));
}

}  // namespace game
