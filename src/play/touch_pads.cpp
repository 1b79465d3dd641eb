/*
 * Places the dance pads and links them to the engine's touch input and the rules' lanes.
 * touch_pad_layout computes regions and picture centres for one play mode; create registers a
 * region per pad and keeps the ids, which are needed to remove them. Each frame begin_step reads
 * the lanes for vibration and draw_overlay reads them to light the pictures. Drawing and touching
 * are separate: a pad that is not drawn still takes touches until hide or on_destroy removes its
 * region.
 */
#include "play/touch_pads.hpp"

#include "engine/engine.hpp"
#include "game/game.hpp"

namespace play {
namespace {

// The lane a corner pad presses with the mirror: the diagonally opposite one of its half.
int mirrored_lane(int lane) {
  // Lanes count from 1, so entry 0 is filler and the lane must be 1 to 10. Lane 1 gives 4 and 4
  // gives 1; the centres 3 and 8 stay, and lanes 6 to 10 stay in their own half.
  static constexpr int opposite[] = {0, 4, 5, 3, 1, 2, 9, 10, 8, 6, 7};
  return opposite[lane];
}

TouchPad make_pad(engine::Rect region, double x, double y, int lane, bool mirror, const char* picture, bool left_side) {
  TouchPad pad;
  pad.region = region;
  pad.x = x;
  pad.y = y;
  pad.shown_lane = lane;
  // The mirror option changes the pressed lane alone: the pad placed for lane 1 presses 4 but
  // lights with lane 1. The mirrored field below concerns the picture, not this option.
  pad.lane = mirror ? mirrored_lane(lane) : lane;
  pad.picture = picture;
  pad.mirrored = left_side;
  return pad;
}

engine::Rect rect(double left, double top, double width, double height) {
  // Callers give a size, while engine::Rect wants the right and bottom edges.
  return engine::Rect{left, top, left + width, top + height};
}

}  // namespace

std::vector<TouchPad> touch_pad_layout(const game::Game& game, bool double_play, bool portrait, bool mirror) {
  std::vector<TouchPad> pads;
  const auto& vx = game.settings.pad_x;
  const auto& vy = game.settings.pad_y;
  if (double_play) {
    // Pads 7 to 16: lanes 1 to 10, in the order down-left, up-left, centre, up-right, down-right.
    static constexpr const char* pictures[] = {"pad_corner_blue_small", "pad_corner_red_small", "pad_center_small",
                                               "pad_corner_red_small", "pad_corner_blue_small"};
    for (int lane = 1; lane <= 10; ++lane) {
      // Lane 8 is pad 14 with place 7 % 5 = 2, the centre of the second half. The stored centres
      // must therefore reach index 16.
      const int pad = lane + 6, place = (lane - 1) % 5;
      const double x = vx[pad], y = vy[pad];
      const engine::Rect region = place == 2 ? rect(x - 48, y - 48, 101, 101) : rect(x - 48, y - 60, 100, 124);
      pads.push_back(make_pad(region, x, y, lane, mirror, pictures[place], place < 2));
    }
  } else if (portrait) {
    // Stored centres are not used in portrait. Each region lies evenly around its picture: 35 +
    // 146 / 2 = 108 and 743 + 182 / 2 = 834.
    pads.push_back(make_pad(rect(35, 743, 146, 182), 108, 834, 1, mirror, "pad_corner_blue", true));
    pads.push_back(make_pad(rect(35, 539, 146, 182), 108, 630, 2, mirror, "pad_corner_red", true));
    pads.push_back(make_pad(rect(195, 648, 150, 150), 270, 723, 3, mirror, "pad_center", false));
    pads.push_back(make_pad(rect(359, 539, 146, 182), 432, 630, 4, mirror, "pad_corner_red", false));
    pads.push_back(make_pad(rect(359, 743, 146, 182), 432, 834, 5, mirror, "pad_corner_blue", false));
  } else {
    const auto corner = [&](int pad, int lane, const char* picture, bool left) {
      pads.push_back(
          make_pad(rect(vx[pad] - 73, vy[pad] - 91, 146, 182), vx[pad], vy[pad], lane, mirror, picture, left));
    };
    const auto centre = [&](int pad) {
      pads.push_back(
          make_pad(rect(vx[pad] - 75, vy[pad] - 75, 150, 150), vx[pad], vy[pad], 3, mirror, "pad_center", false));
    };
    corner(1, 1, "pad_corner_blue", true);
    corner(2, 2, "pad_corner_red", true);
    // Two pads share the centre lane, so from here on pad numbers run one ahead of the lanes: pad
    // 5 is lane 4.
    centre(3);
    centre(4);
    corner(5, 4, "pad_corner_red", false);
    corner(6, 5, "pad_corner_blue", false);
  }
  return pads;
}

void TouchPads::create() {
  const PlayState& p = play();
  const game::Game& g = game();
  // The layout in the play state must be final by now; pads and regions are not computed again
  // later.
  pads = touch_pad_layout(g, p.layout.panels == chart::panels_double, p.layout.portrait, g.options.mirror);
  set_layer(2);
  for (const TouchPad& pad : pads) regions_.push_back(engine().input().add_touch_region(pad.region, pad.lane));
  switch (g.settings.panel_bindings.touch_pads) {
    case game::TouchPadDrawing::always: drawn_ = true; break;
    case game::TouchPadDrawing::never: drawn_ = false; break;
    case game::TouchPadDrawing::automatic: drawn_ = engine().host().has_touch_screen(); break;
  }
}

void TouchPads::begin_step() {
  const PlayState& p = play();
  game::Game& g = game();
  const engine::Input& input = engine().input();
  // Once set, drawn_ stays true, so automatic pads do not vanish between touches.
  if (g.settings.panel_bindings.touch_pads == game::TouchPadDrawing::automatic && input.any_touch_pressed())
    drawn_ = true;
  // The conductor has run this frame's rules: vibrate for each new press.
  const rules::Lanes& lanes = p.rules->lanes();
  for (int lane = 1; lane <= p.layout.panels; ++lane) {
    if (lanes.pressed[lane] && g.settings.vibrate) g.device.vibrate(30);
  }
}

void TouchPads::draw_overlay(engine::Graphics& g) {
  if (hidden_ || !drawn_) return;
  const PlayState& p = play();
  const double opacity = game().settings.pad_opacity;
  // At opacity 0 only the pictures go; the regions keep working.
  if (opacity <= 0) return;
  for (const TouchPad& pad : pads) {
    engine::DrawParams params;
    params.alpha = opacity;
    params.mirror = pad.mirrored;
    g.draw_sprite(engine().sprite(pad.picture), p.rules->lanes().held[pad.shown_lane] ? 1 : 0, pad.x, pad.y, params);
  }
}

void TouchPads::hide() {
  hidden_ = true;
  remove_regions();
}

void TouchPads::remove_regions() {
  for (int id : regions_) engine().input().remove_touch_region(id);
  // Clearing the ids makes a second call do nothing, as when on_destroy follows hide.
  regions_.clear();
}

}  // namespace play
