/*
 * Turns touches and keys into numbered controls, carries out the chosen one and draws the rows and
 * buttons from the same numbered areas. A step asks the controls which one was chosen and hands
 * its number, cast to the enum, to act. Questions to the player and the report to the server are
 * answered in later events, so their ids are kept and matched in async_dialog and async_http.
 * Changing screen runs through go_to, which remembers the focus for the next create and sets left_
 * so that later steps do nothing.
 */
#include "shell/settings_screen.hpp"

#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/core/flat_json.hpp"
#include "engine/core/http.hpp"
#include "engine/core/ini.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "game/server_exchange.hpp"
#include "game/settings_file.hpp"

namespace shell {
namespace {

using Control = SettingsControl;

// The position in this list is the control's number: step casts it to SettingsControl and draw
// uses the enum value to look up the area. A new area therefore has to go in at the same place as
// its enum value, or touches would act on the wrong control.
std::vector<engine::Rect> control_areas() {
  return {
      {430, 100, 552, 143},  // vibration
      {430, 163, 552, 208},  // break stage
      {430, 219, 580, 268},  // keys and mat
      {430, 279, 552, 323},  // keep login
      {290, 337, 410, 380},  // song offset
      {290, 397, 410, 440},  // pad positions
      {420, 337, 538, 380},  // reload songs
      {420, 396, 538, 440},  // sync
      {551, 336, 670, 380},  // report a problem
      {550, 397, 670, 442},  // pad opacity
      {690, 397, 850, 442},  // selection time limit
  };
}

// The picture frame of each lower button in `settings_buttons`.
struct LowerButton {
  // Tables name their control rather than rely on their own order, so the rows here may be
  // rearranged without touching the areas.
  Control control;
  int frame;
};
constexpr LowerButton lower_buttons[] = {
    {Control::song_offset, 0}, {Control::pad_positions, 1},  {Control::reload_songs, 2},
    {Control::sync, 3},        {Control::report_problem, 4}, {Control::pad_opacity, 5},
};

// The switch rows: label frame in `settings_rows` and the flag they show.
struct SwitchRow {
  Control control;
  int label;
  // A pointer to the member, so that one loop in draw can read each flag from the current
  // settings.
  bool game::Settings::*flag;
};
// Label frame 2 is left out here: it belongs to the keys and mat row, which has no flag to show
// and is drawn separately in draw.
constexpr SwitchRow switch_rows[] = {
    {Control::vibration, 0, &game::Settings::vibrate},
    {Control::break_stage, 1, &game::Settings::break_stage},
    {Control::keep_login, 3, &game::Settings::keep_login},
};

constexpr const char* saving_failed = "Your settings could not be saved.";

// What the two play switches do, in a line beside each.
struct SwitchNote {
  Control control;
  const char* text;
};
constexpr SwitchNote switch_notes[] = {
    {Control::vibration, "A short rumble at each step on the touch pads"},
    {Control::break_stage, "Fails the stage after 2 s of an empty life bar"},
};

// A reply of the game server that says the report was received: a JSON object whose
// "return" is 1, as a number or as a text. Read on the HTTP worker thread.
std::any report_received(std::string_view body) {
  // Accepts 1, 1.0 and "1"; a missing key, another type or a reply that is no object gives false.
  // Each path returns a bool, because async_http reads the content back as exactly that type.
  const nlohmann::json reply = engine::read_flat_json(
      body, [](std::string_view key) { return key == "return" ? std::optional<std::size_t>(20) : std::nullopt; });
  if (!reply.is_object() || !reply.contains("return")) return false;
  const nlohmann::json& status = reply["return"];
  if (status.is_number()) return status.get<double>() == 1;
  return status.is_string() && status.get<std::string>() == "1";
}

// An empty text counts as blank too: the search finds nothing and gives npos.
bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

double centre_x(const engine::Rect& r) { return (r.x1 + r.x2) / 2; }
double centre_y(const engine::Rect& r) { return (r.y1 + r.y2) / 2; }

}  // namespace

SettingsScreen::SettingsScreen() : controls_(control_areas()) {}

void SettingsScreen::create() {
  frame_ = screen().find<ui::ScreenFrame>();
  // Back from one of its screens, the focus is where the player left it.
  controls_.set_focus(std::clamp(game().selection.settings_entry, 0, controls_.count() - 1));
  // Music that is already playing goes on undisturbed. After the sync screen, which stops all
  // audio when it opens, there is none, so it is started again here.
  engine::Audio& audio = engine().audio();
  if (!audio.music_playing()) audio.play_music(engine().assets().sound_path("music_common"), true);
}

void SettingsScreen::step() {
  // While a dialog is open its keys and touches must not also move or choose the controls behind
  // it.
  if (left_ || engine().dialogs().open()) return;
  const engine::Input& in = engine().input();
  if (game().panels.menu().back) {
    leave();
    return;
  }
  // A negative number means that nothing was chosen in this step; 0 is a real control, vibration.
  const int control = controls_.update(in, game().panels.menu()).control;
  if (control >= 0) act(Control(control));
}

void SettingsScreen::act(Control control) {
  game::Game& g = game();
  game::Settings& s = g.settings;
  // Each case ends in a break, so the sound after the switch is heard even when the choice was
  // refused with a toast or leads to another screen.
  switch (control) {
    case Control::vibration:
      s.vibrate = !s.vibrate;
      // Switching it on gives a sample of the rumble; switching it off stays silent.
      if (s.vibrate) g.device.vibrate(100);
      break;
    case Control::break_stage: s.break_stage = !s.break_stage; break;
    case Control::keys_and_mat: go_to(game::screens::keys_and_mat); break;
    case Control::keep_login:
      if (g.profile.logged_in) {
        s.keep_login = !s.keep_login;
      } else {
        g.device.show_toast("You must be logged in to enable this option");
      }
      break;
    case Control::song_offset:
      // Only the id is known here. The number arrives in async_dialog, which compares this id to
      // tell the offset's answer from the problem report's.
      offset_dialog_ = engine().dialogs().ask_number("Song offset (ms)", s.song_offset_ms);
      break;
    case Control::pad_positions: go_to(game::screens::pad_positions); break;
    case Control::reload_songs: go_to(game::screens::reload_songs); break;
    case Control::sync: go_to(game::screens::sync); break;
    case Control::report_problem: report_problem(); break;
    case Control::pad_opacity: go_to(game::screens::pad_opacity); break;
    case Control::selection_time_limit: {
      // Off, 60 s, 99 s and round again.
      const auto* const end = std::end(game::selection_time_limits);
      const auto* current = std::find(std::begin(game::selection_time_limits), end, s.selection_time_limit);
      // A value that is not in the list starts again at the first entry, as does the last one: 60
      // goes to 99, 99 to Off, and a stored 45 to Off. The test for end comes first, since nothing
      // may be read or stepped to beyond it.
      s.selection_time_limit = current == end || current + 1 == end ? game::selection_time_limits[0] : current[1];
      if (!game::write_selection_time_limit(g)) g.device.show_toast(saving_failed);
      break;
    }
  }
  engine().play_sound("cue_change");
}

// Both dialogs answer here. The matching id is cleared before the answer is used, and a cancelled
// dialog changes nothing.
void SettingsScreen::async_dialog(const engine::DialogEvent& event) {
  if (event.id == problem_dialog_) {
    problem_dialog_ = 0;
    if (event.ok) send_problem(event.text);
    return;
  }
  if (event.id == offset_dialog_) {
    offset_dialog_ = 0;
    if (!event.ok) return;
    game().settings.song_offset_ms = event.number;
    if (!game::write_song_offset(game())) game().device.show_toast(saving_failed);
  }
}

// Checks the connection, then the login, then whether a report is still out, and names the first
// obstacle in a toast. The player is asked to write only when none of them stands in the way.
void SettingsScreen::report_problem() {
  game::Game& g = game();
  if (!engine::network_available(g.paths.server)) {
    g.device.show_toast("Please check your network connection");
    return;
  }
  if (!g.profile.logged_in) {
    g.device.show_toast("You must be logged in to report a bug");
    return;
  }
  if (report_request_ != 0) {
    g.device.show_toast("Sending your bug report, please wait");
    return;
  }
  // Answered in async_dialog: the page of the web build cannot wait for it.
  problem_dialog_ = engine().dialogs().ask_text("What is the problem?", "");
}

void SettingsScreen::send_problem(std::string text) {
  game::Game& g = game();
  if (blank(text)) return;
  if (size_t hash = text.find('#'); hash != std::string::npos) text[hash] = ' ';
  // It goes with the session token, which plain http:// carries only to this machine.
  const online::ServerRequest report = online::bug_report(g.profile.user_id, text);
  // Asked before the request is started, so a refusal leaves report_request_ at 0 and the player
  // can try again.
  if (!online::may_send(g.paths, report)) {
    g.device.show_toast(std::string("Your report was not sent: ") + online::plain_http_refusal);
    return;
  }
  // A number other than 0 keeps report_problem from opening a second report until async_http has
  // the outcome of this one. report_received goes along to judge the body of the reply.
  report_request_ = online::start_request(g, report, report_received);
}

void SettingsScreen::async_http(const engine::HttpEvent& event) {
  // Progress events carry no outcome; clearing the id on one of them would make the final event
  // look like a stranger's.
  if (event.id != report_request_ || event.kind == engine::HttpEvent::progress) return;
  report_request_ = 0;
  // Anything but the server's word that the report arrived leaves the player free to
  // send it again, and says so.
  const auto* received = std::any_cast<bool>(&event.content);
  if (event.kind == engine::HttpEvent::completed && received && *received) {
    game().device.show_toast("Thanks, your report was sent.");
  } else {
    engine::log_line("settings: the problem report was not received: " +
                     (event.kind == engine::HttpEvent::failed
                          ? event.error
                          : "HTTP " + std::to_string(event.status) + " without the server's receipt"));
    game().device.show_toast("An error occurred while reporting the bug");
  }
}

// The focus is stored before the change of screen, and create clamps it to the existing controls
// on the way back.
void SettingsScreen::go_to(const char* screen) {
  left_ = true;
  game().selection.settings_entry = controls_.focus();
  engine().goto_screen(screen);
}

// Reached with Back only. It settles what is kept of the login, writes the switches and then goes
// to the main menu; a failed write is reported but does not hold the player here.
void SettingsScreen::leave() {
  game::Game& g = game();
  if (g.settings.keep_login) {
    game::write_local_profile(g);
  } else {
    g.device.clear_credential();  // the login is no longer kept
  }
  if (!game::write_switches(g)) g.device.show_toast(saving_failed);
  engine().audio().stop_all();
  // Has to come before the next line: go_to stores the focused control in settings_entry, which
  // would undo the reset to 0.
  go_to(game::screens::main_menu);
  game().selection.settings_entry = 0;  // opened from the menu again, it starts at the top
}

void SettingsScreen::draw_overlay(engine::Graphics& g) {
  // The title rides on the top bar, as the other screens' title pictures do.
  const double y = frame_ ? frame_->top_bar_y() : 20;
  g.draw_rect({24, y - 7, 38, y + 7}, shell::colours::magenta);
  g.draw_text(engine().font("font_text_bold"), 48, y, "SETTINGS", engine::HAlign::left, engine::VAlign::middle);
}

void SettingsScreen::draw(engine::Graphics& g) {
  const game::Settings& s = game().settings;
  const double glow = frame_ ? frame_->glow_alpha() : 1;
  const engine::Sprite& rows = engine().sprite("settings_rows");
  for (const SwitchRow& row : switch_rows) {
    const engine::Rect& area = controls_.area(int(row.control));
    g.draw_sprite(rows, row.label, 420, centre_y(area));
    // The member pointer is read first, then the choice is made: frame 1 for a switch that is on,
    // 0 for off.
    g.draw_sprite(engine().sprite("settings_switch"), s.*row.flag ? 1 : 0, centre_x(area), centre_y(area));
  }
  const engine::Rect& keys_area = controls_.area(int(Control::keys_and_mat));
  g.draw_sprite(rows, 2, 420, centre_y(keys_area));
  // This row's picture is a button that opens a screen, so it follows the pressed scale, which the
  // switches above do not.
  const double cs = controls_.scale(int(Control::keys_and_mat));
  g.draw_sprite(engine().sprite("settings_controls"), 0, centre_x(keys_area), centre_y(keys_area),
                {.xscale = cs, .yscale = cs});

  const engine::Sprite& buttons = engine().sprite("settings_buttons");
  for (const LowerButton& b : lower_buttons) {
    const engine::Rect& area = controls_.area(int(b.control));
    const double scale = controls_.scale(int(b.control));
    g.draw_sprite(buttons, b.frame, centre_x(area), centre_y(area), {.xscale = scale, .yscale = scale});
  }
  const int limit = int(Control::selection_time_limit);
  draw_labelled_box(g, engine().font("font_text_bold"), controls_.area(limit),
                    s.selection_time_limit > 0 ? std::to_string(s.selection_time_limit) + " s" : "Off", colours::cyan,
                    controls_.scale(limit));
  g.draw_text(engine().font("font_small"), centre_x(controls_.area(limit)), controls_.area(limit).y1 - 12,
              "Selection time limit", engine::HAlign::center, engine::VAlign::middle);
  // Drawn after the controls so that the focus mark lies on top of them.
  controls_.draw_focus(g, glow, colours::cyan);

  const engine::Font& font = engine().font("font_small");
  for (const SwitchNote& note : switch_notes) {
    const engine::Rect& area = controls_.area(int(note.control));
    g.draw_text(font, area.x2 + 14, centre_y(area), note.text, engine::HAlign::left, engine::VAlign::middle,
                engine::white, 0.85);
  }
  // Adding 0.5 before the cut to int rounds to the nearest percent: 0.29 times 100 comes out just
  // under 29, which a bare cast would show as 28.
  g.draw_text(font, 480, 462,
              "Song offset " + engine::number_text(s.song_offset_ms) + " ms     Pad opacity " +
                  std::to_string(int(s.pad_opacity * 100 + 0.5)) + "%",
              engine::HAlign::center, engine::VAlign::middle);
  g.draw_text(font, 480, 484,
              engine().host().has_touch_screen() ? "Tap an option to choose it; Back goes back"
                                                 : "Arrow keys move, Enter chooses, Escape goes back", engine::HAlign::center,
              engine::VAlign::middle, engine::white, 0.7);
}

}  // namespace shell
