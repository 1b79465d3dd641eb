/*
 * Measures how early or late the player presses against a steady beat and offers the median as the
 * song offset. step drives three stages: ready waits for a start, running collects one distance
 * per beat, and result waits for one of three buttons, of which the second runs the beat again. In
 * the ready stage the player may instead take an offset worked out from the last plays. Both ways
 * of taking an offset meet in set_song_offset and then leave for the settings screen.
 */
#include "shell/sync_screen.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/ini.hpp"
#include "engine/engine.hpp"
#include "game/panel_bindings.hpp"
#include "game/settings_file.hpp"

namespace shell {
namespace {

// Areas, labels and the Button values share one order: step casts the index of the touched area to
// Button, and draw pairs area and label by the same index.
constexpr engine::Rect button_areas[] = {{300, 400, 420, 440}, {430, 400, 550, 440}, {560, 400, 680, 440}};
constexpr const char* button_labels[] = {"Accept", "Try again", "Discard"};
// Before the beat, on a touch screen: the button that takes the offset the last plays
// propose (a tap anywhere else starts the beat).
constexpr engine::Rect use_plays_area{420, 414, 540, 450};
// At 1.2 pixels per ms the 250 ms on each side take 300 pixels, so the scale reaches from x 180 to
// 780.
constexpr double scale_x = 480, scale_y = 240, pixels_per_ms = 1.2, scale_ms = 250;

using colours::cyan, colours::magenta, colours::gold;

std::string signed_ms(double ms) {
  // Rounded before the sign is chosen, so 0.4 reads "0 ms" and not "+0 ms".
  const double whole = std::round(ms);
  return (whole > 0 ? "+" : "") + engine::number_text(whole) + " ms";
}

}  // namespace

// Takes a copy because sorting would lose the order of the presses, which draw still shows. For
// -12, 30, 8 and 15 the middle pair is 8 and 15, whose mean 11.5 rounds to 12; one wild press
// hardly moves it. Without distances there is no median.
std::optional<double> median_ms(std::vector<double> distances) {
  if (distances.empty()) return std::nullopt;
  std::sort(distances.begin(), distances.end());
  const size_t n = distances.size();
  const double middle = n % 2 == 1 ? distances[n / 2] : (distances[n / 2 - 1] + distances[n / 2]) / 2;
  return std::round(middle);
}

SyncScreen::SyncScreen() : result_buttons_({button_areas[0], button_areas[1], button_areas[2]}) {}

void SyncScreen::create() {
  frame_ = screen().find<ui::ScreenFrame>();
  engine().audio().stop_all();  // nothing but the beat
}

// Begins a run from the ready stage and again from the result, so whatever the last run left
// behind is cleared before the beat plays.
void SyncScreen::start() {
  game::Game& g = game();
  stage_ = Stage::running;
  distances_.clear();
  std::fill(beat_taken_.begin(), beat_taken_.end(), false);
  proposal_.reset();
  heard_playing_ = false;
  g.device.prepare_song(engine().assets().sound_path("music_sync_beat"));
  g.device.play_song(0);
}

void SyncScreen::step() {
  if (left_) return;
  game::Game& g = game();
  const engine::Input& in = engine().input();
  if (in.key_pressed(engine::keys::back)) {
    leave();
    return;
  }
  // Only the Back key leaves: the panels are the steps here.
  const bool stepped = g.panels.pressed(3) || in.any_touch_pressed();
  switch (stage_) {
    case Stage::ready:
      // Tested before the general press: a tap on this button is also a touch, and would otherwise
      // start the beat.
      if (tapped_use_plays(in)) {
        use_offset_from_plays();
      } else if (stepped || in.key_pressed(engine::keys::enter)) {
        start();
      } else if (in.key_pressed(engine::Key{'P'}) || in.key_pressed(game::panel_key(g, 4))) {
        use_offset_from_plays();
      }
      break;
    case Stage::running: {
      const double position = g.device.song_position_ms();
      const bool playing = g.device.song_playing();
      // Remembers that the beat has been heard. Until then a player that reports silence has not
      // started yet, and must not be taken for one that has finished.
      heard_playing_ |= playing;
      // Counted before the checks for the end, so that a press in the closing step still goes into
      // the result.
      if (stepped) take_press(position);
      const bool beat_over = position > sync_beat_time(sync_beats - 1) + sync_beat_ms;
      // Ends on the first of three: a press for each beat, one beat length past the last beat, or
      // playback that stopped after it was heard.
      if (int(distances_.size()) == sync_beats || beat_over || (heard_playing_ && !playing)) finish();
      break;
    }
    case Stage::result: {
      const int button = result_buttons_.update(in, g.panels.menu()).control;
      if (button >= 0) press_result_button(Button(button));
      break;
    }
  }
}

// A press belongs to the nearest beat to step on; the count-in, a beat already pressed
// and presses beyond the last beat are not counted.
void SyncScreen::take_press(double position_ms) {
  // Rounds to the nearest click, then takes off the count-in. With four clicks to count in, a
  // press 4.4 beats after the first click rounds to 4 and one at 3.6 does too, so both belong to
  // beat 0, one late and one early.
  const int beat = int(std::lround((position_ms - sync_first_click_ms) / sync_beat_ms)) - sync_count_in;
  if (beat < 0 || beat >= sync_beats || beat_taken_[beat]) return;
  beat_taken_[beat] = true;
  // Below 0 is early, above 0 is late.
  distances_.push_back(position_ms - sync_beat_time(beat));
}

void SyncScreen::finish() {
  game().device.stop_song();
  stage_ = Stage::result;
  proposal_.reset();
  // With too few presses there is no proposal, and draw then asks for another try.
  if (int(distances_.size()) >= sync_fewest_presses) proposal_ = median_ms(distances_);
  // The focus starts on the button that can be used, since accept does nothing without a proposal.
  result_buttons_.set_focus(proposal_ ? accept : try_again);
}

// True only while the button is shown, which takes a touch screen and an offset to propose;
// elsewhere a tap on that area starts the beat.
bool SyncScreen::tapped_use_plays(const engine::Input& in) const {
  if (!engine().host().has_touch_screen() || !offset_from_plays()) return false;
  return std::any_of(in.touches().begin(), in.touches().end(),
                     [](const engine::Touch& t) { return t.pressed && use_plays_area.contains(t.x, t.y); });
}

std::optional<double> SyncScreen::offset_from_plays() const {
  const game::Game& g = game();
  const std::optional<double> median = median_ms(g.play.timing.recent_medians);
  if (!median) return std::nullopt;
  // The medians of the plays are added to the offset in use, unlike the beat's median, which
  // replaces it. With 20 ms set and medians of 10, 14 and 30, this proposes 34.
  return std::round(g.settings.song_offset_ms + *median);
}

void SyncScreen::use_offset_from_plays() {
  // Without recent plays nothing happens and the screen stays open.
  if (const auto offset = offset_from_plays()) {
    set_song_offset(*offset);
    leave();
  }
}

void SyncScreen::set_song_offset(double ms) {
  game::Game& g = game();
  // Takes effect in memory even if the write fails; the toast then tells the player that it was
  // not saved.
  g.settings.song_offset_ms = ms;
  if (game::write_song_offset(g)) {
    g.device.show_toast("The song offset is now " + signed_ms(ms) + ".");
  } else {
    g.device.show_toast("Your settings could not be saved.");
  }
}

void SyncScreen::press_result_button(Button button) {
  switch (button) {
    case accept: {
      if (!proposal_) return;  // nothing to accept
      set_song_offset(*proposal_);
      leave();
      break;
    }
    case try_again: start(); break;
    case discard: leave(); break;
  }
}

// The beat may still be running when Back is pressed, so it is stopped here as well as in finish.
void SyncScreen::leave() {
  left_ = true;
  game().device.stop_song();
  engine().goto_screen(game::screens::settings);
}

void SyncScreen::draw(engine::Graphics& g) {
  const engine::Font& text = engine().font("font_text");
  const engine::Font& small = engine().font("font_small");
  const double glow = frame_ ? frame_->glow_alpha() : 1;
  const bool touch = engine().host().has_touch_screen();
  g.draw_text(engine().font("font_heading"), 480, 62, "Sync", engine::HAlign::center, engine::VAlign::middle);
  const std::string centre_key = engine::key_name(game::panel_key(game(), 3));
  g.draw_text(text, 480, 110,
              touch ? "Tap the screen on every beat: four to count in, then sixteen."
                    : "Step on the centre panel (" + centre_key + ") on every beat: four to count in, then sixteen.",
              engine::HAlign::center, engine::VAlign::middle);
  g.draw_text(small, 480, 138, "Song offset now: " + signed_ms(game().settings.song_offset_ms), engine::HAlign::center,
              engine::VAlign::middle, cyan);

  // The scale of distances: early to the left, late to the right, one tick per press.
  const double half = scale_ms * pixels_per_ms;
  g.draw_rect({scale_x - half, scale_y - 2, scale_x + half, scale_y + 2}, colours::box);
  g.draw_rect_outline({scale_x - half, scale_y - 24, scale_x + half, scale_y + 24}, cyan, 0.6);
  g.draw_rect({scale_x - 1, scale_y - 28, scale_x + 1, scale_y + 28}, engine::white);
  g.draw_text(small, scale_x - half, scale_y + 38, "early", engine::HAlign::left, engine::VAlign::middle);
  g.draw_text(small, scale_x + half, scale_y + 38, "late", engine::HAlign::right, engine::VAlign::middle);
  g.draw_text(small, scale_x, scale_y + 38, "on the beat", engine::HAlign::center, engine::VAlign::middle);
  for (double d : distances_) {
    // A press 400 ms late is drawn at the scale's right end, x 780; its true distance is still
    // written in the list below.
    const double x = scale_x + std::clamp(d, -scale_ms, scale_ms) * pixels_per_ms;
    g.draw_rect({x - 2, scale_y - 18, x + 2, scale_y + 18}, d < 0 ? cyan : magenta);
  }
  // Each press's distance in the order of the presses.
  for (size_t i = 0; i < distances_.size(); ++i) {
    // Eight to a row, 84 apart and centred on 480, from x 186 to 774. The whole-number division
    // moves the ninth press to the second row, at y 328.
    const double x = 480 - 3.5 * 84 + 84 * double(i % 8), y = 306 + 22 * double(i / 8);
    g.draw_text(small, x, y, signed_ms(distances_[i]), engine::HAlign::center, engine::VAlign::middle,
                distances_[i] < 0 ? cyan : magenta);
  }

  switch (stage_) {
    case Stage::ready:
      g.draw_text(text, 480, 360,
                  touch ? "Tap the screen to start the beat."
                        : "Press Enter or step on the centre panel to start the beat.",
                  engine::HAlign::center,
                  engine::VAlign::middle, gold, 0.5 + glow / 2);
      // The same function that supplies the offset when it is taken, so the text shows the value
      // that would be set.
      if (const auto offset = offset_from_plays()) {
        const std::size_t plays = game().play.timing.recent_medians.size();
        g.draw_text(small, 480, 396,
                    "Your last " + (plays == 1 ? std::string("play proposes") : std::to_string(plays) + " plays propose") +
                        " " + signed_ms(*offset) +
                        (touch ? "." : ": press P or step on the up-right panel to use it."),
                    engine::HAlign::center, engine::VAlign::middle, cyan);
        if (touch) draw_labelled_box(g, text, use_plays_area, "Use it", cyan, 1, 1);
      }
      break;
    case Stage::running:
      g.draw_text(text, 480, 360, "Presses counted: " + std::to_string(distances_.size()) + " of 16",
                  engine::HAlign::center, engine::VAlign::middle);
      break;
    case Stage::result: {
      const std::string verdict =
          proposal_ ? "Median " + signed_ms(*proposal_) + ": use it as the song offset?"
                    : "Only " + std::to_string(distances_.size()) + " presses were counted; try again.";
      g.draw_text(text, 480, 360, verdict, engine::HAlign::center, engine::VAlign::middle, gold);
      for (int i = 0; i < 3; ++i) {
        // Accept is dimmed without a proposal, matching press_result_button, which ignores it
        // then; the other two buttons stay usable.
        const bool usable = i != accept || proposal_.has_value();
        draw_labelled_box(g, text, button_areas[i], button_labels[i], usable ? cyan : colours::dim,
                          result_buttons_.scale(i), usable ? 1 : 0.4);
      }
      result_buttons_.draw_focus(g, glow, colours::cyan);
      break;
    }
  }
  g.draw_text(small, 480, 484,
              touch ? "A positive offset moves the notes later against the music. Back goes back."
                    : "A positive offset moves the notes later against the music. Escape goes back.",
              engine::HAlign::center, engine::VAlign::middle, engine::white, 0.7);
}

}  // namespace shell
