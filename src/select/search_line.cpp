/*
 * Edits the words of the song search from a frame's typed text and draws the line. read() tells
 * the caller through Keys whether the panels may still act and whether the songs shown must be
 * worked out again.
 */
#include "select/search_line.hpp"

#include "engine/core/utf8.hpp"

namespace selection {

SearchLine::Keys SearchLine::read(engine::Engine& engine, const PanelInput& panels) {
  const engine::Input& in = engine.input();
  std::string typed;
  // The cast keeps the bytes of accented letters, which are negative where char is signed; control
  // characters drop out.
  for (char c : in.typed_text())
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) typed += c;
  if (!open_) {
    // Letters open the line, unless they are the keys of panels stepped on now (or held:
    // a held key repeats its letter).
    for (Panel p : {Panel::down_left, Panel::up_left, Panel::centre, Panel::up_right, Panel::down_right})
      if (panels.pressed(p) || panels.held(p)) return {};
    // F is left to the caller as a key of its own, and a lone space opens nothing.
    if (typed.empty() || typed == " " || panels.second_centre_pressed() || in.key_pressed('F')) return {};
    open_ = true;
    engine.play_sound("cue_change");
  }
  if (in.key_pressed(engine::keys::escape)) {
    open_ = false;
    words_.clear();
    return {.taken = true, .changed = true};
  }
  if (in.key_pressed(engine::keys::enter)) {
    open_ = false;
    return {.taken = true};
  }
  Keys keys{.taken = true, .arrows = true};
  if (in.key_pressed(engine::keys::backspace) && !words_.empty()) {
    engine::drop_last_char(words_);
    keys.changed = true;
  }
  // The limit counts bytes. Text that would pass it is refused whole, so no character is cut in
  // half: at 63 bytes a two-byte letter is left out.
  if (!typed.empty() && words_.size() + typed.size() <= longest) {
    words_ += typed;
    keys.changed = true;
  }
  return keys;
}

void SearchLine::draw(engine::Engine& engine, engine::Graphics& g, double bar_y, int songs) const {
  const engine::Rect line{150, bar_y - 34, 810, bar_y + 14};
  g.draw_rect(line, engine::black, 0.9);
  g.draw_rect_outline(line, engine::Color{255, 220, 120});
  const bool caret = (engine.frame_number() / 30) % 2 == 0;
  g.draw_text(engine.font("font_heading"), line.x1 + 14, (line.y1 + line.y2) / 2,
              "Search: " + words_ + (caret ? "_" : ""), engine::HAlign::left, engine::VAlign::middle);
  g.draw_text(engine.font("font_small"), line.x2 - 12, (line.y1 + line.y2) / 2,
              std::to_string(songs) + (songs == 1 ? " song" : " songs"), engine::HAlign::right, engine::VAlign::middle,
              engine::white, 0.85);
}

}  // namespace selection
