/*
 * Shrinks or grows a box about the centre of its area, so that the outline and the label, scaled
 * alike, keep a common middle.
 */
#include "shell/settings_boxes.hpp"

namespace shell {

void draw_labelled_box(engine::Graphics& g, const engine::Font& font, const engine::Rect& area, std::string_view label,
                       engine::Color outline, double scale, double alpha) {
  const double cx = (area.x1 + area.x2) / 2, cy = (area.y1 + area.y2) / 2;
  // An area 120 wide at scale 0.9 is drawn 108 wide, 6 less on each side.
  const double half_w = (area.x2 - area.x1) / 2 * scale, half_h = (area.y2 - area.y1) / 2 * scale;
  const engine::Rect shown{cx - half_w, cy - half_h, cx + half_w, cy + half_h};
  g.draw_rect(shown, colours::box, 0.9);
  g.draw_rect_outline(shown, outline);
  g.draw_text(font, cx, cy, label, engine::HAlign::center, engine::VAlign::middle, engine::white, alpha, scale);
}

}  // namespace shell
