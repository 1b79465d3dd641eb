#include "game/panel_input.hpp"

#include <algorithm>

namespace game {
namespace {

using engine::InputSource;

// The panel a timed input plays, 0 for none. A touch region's target is its panel.
int panel_of(const engine::TimedInput& input, const PanelBindings& bindings) {
  switch (input.source) {
    case InputSource::key: return bindings.panel_of_key(input.code);
    case InputSource::button: return bindings.panel_of_button(input.code);
    case InputSource::region: return input.code >= 1 && input.code <= rules::panel_count ? input.code : 0;
  }
  return 0;
}

}  // namespace

bool PanelInput::any_pressed() const {
  return std::any_of(pressed_.begin(), pressed_.end(), [](bool p) { return p; });
}

void PanelInput::read(const engine::Input& input, const PanelBindings& bindings, int64_t frame_micros) {
  frame_start_ = next_frame_start_;
  frame_micros_ = std::max<int64_t>(0, frame_micros);
  next_frame_start_ += frame_micros_;
  events_.clear();
  pressed_.fill(false);
  released_.fill(false);
  menu_ = {};
  // A dialog has the input: the panels play nothing, and catch up with what is held once
  // it has closed.
  if (input.suspended()) return;
  const int debounce_micros = std::clamp(bindings.debounce_ms, 0, max_debounce_ms) * 1000;

  // What held each panel as the frame began. Changes the panels could not see (a dialog
  // had the input, a key was moved to another panel) are taken as they stand: a panel that
  // is no longer held lets go at the frame's start, one newly held plays no step.
  for (int panel = 1; panel <= rules::panel_count; ++panel) {
    const engine::Key key = bindings.keys[panel - 1];
    const int button = bindings.buttons[panel - 1];
    Holders start;
    start.key = input.held_at_frame_start(InputSource::key, key);
    start.button = button >= 0 && input.held_at_frame_start(InputSource::button, button);
    start.region = input.held_at_frame_start(InputSource::region, panel);
    holders_[panel] = start;
    if (!start.any()) {
      bouncing_[panel] = false;
      if (held_[panel]) change(panel, false, 0, debounce_micros);
    }
  }

  for (const engine::TimedInput& timed : input.timed_inputs()) {
    const int panel = panel_of(timed, bindings);
    if (panel == 0) continue;
    Holders& h = holders_[panel];
    const bool before = h.any();
    (timed.source == InputSource::key ? h.key : timed.source == InputSource::button ? h.button : h.region) = timed.down;
    if (h.any() != before) change(panel, h.any(), timed.offset_micros, debounce_micros);
  }

  const auto key = [&](engine::Key k) { return input.key_pressed(k); };
  menu_.previous = pressed(1) || pressed(6) || key(engine::keys::left);
  menu_.next = pressed(5) || pressed(10) || key(engine::keys::right);
  menu_.up = key(engine::keys::up);
  menu_.down = key(engine::keys::down);
  menu_.enter = pressed(3) || key(engine::keys::enter);
  menu_.back =
      pressed(2) || pressed(4) || pressed(7) || pressed(9) || key(engine::keys::back) || key(engine::keys::escape);
}

void PanelInput::change(int panel, bool down, int64_t offset_micros, int debounce_micros) {
  const int64_t at = frame_start_ + offset_micros;
  if (down) {
    if (held_[panel]) return;
    if (at - last_release_[panel] < debounce_micros) {
      bouncing_[panel] = true;
      return;
    }
    held_[panel] = pressed_[panel] = true;
  } else {
    last_release_[panel] = at;
    if (bouncing_[panel]) {
      bouncing_[panel] = false;
      return;
    }
    if (!held_[panel]) return;
    held_[panel] = false;
    released_[panel] = true;
  }
  // The rules take a step's time from the moment the frame reads it, as it came before.
  events_.push_back({panel, down, offset_micros - frame_micros_});
}

}  // namespace game
