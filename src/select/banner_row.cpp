/*
 * Keeps five banner rectangles and five song numbers in matching slots, slot 2 being the current
 * song, and animates the rectangles when the row steps. run_slide() moves rectangles only: it
 * neither changes the songs nor ends the slide. After it returns 1 or -1 the row therefore needs
 * show() with the new five songs and rest() to put the slots back. The boxes start out as zeros,
 * so rest() must also come before the first drawing. Pictures are looked up by banner path in a
 * small cache that show() trims.
 */
#include "select/banner_row.hpp"

#include "engine/core/files.hpp"
#include "select/stepping.hpp"

namespace selection {
namespace {

// Banner rectangles at rest: two steps back, one back, current, one on, two on.
constexpr std::array<double, 5> rest_x{-288, 30, 307.5, 736, 1060};
// These are upper edges. The centre banner's middle is at x 307.5 + 345 / 2 = 480.
constexpr double side_banner_y = 156.5, centre_banner_y = 133.5;
constexpr double side_w = 192, side_h = 107, centre_w = 345, centre_h = 195;

}  // namespace

void BannerRow::rest() {
  for (std::size_t k = 0; k < 5; ++k) {
    const bool centre = k == 2;
    boxes_[k] = {rest_x[k], centre ? centre_banner_y : side_banner_y, centre ? centre_w : side_w,
                 centre ? centre_h : side_h};
  }
  slide_ = Slide::none;
}

void BannerRow::lift(double distance) {
  for (Box& b : boxes_) b.y -= distance;
}

// Call this only while sliding: whatever is not Slide::next, none included, runs as a step back.
int BannerRow::run_slide() {
  Box& back2 = boxes_[0];
  Box& back1 = boxes_[1];
  Box& current = boxes_[2];
  Box& on1 = boxes_[3];
  Box& on2 = boxes_[4];
  if (slide_ == Slide::next) {
    current.x = toward(current.x, 28, 18);
    current.w = toward(current.w, side_w, 12);
    current.h = toward(current.h, side_h, 8);
    current.y = toward(current.y, side_banner_y, 1.4);
    back1.x = toward(back1.x, -100, 18);
    on1.x = toward(on1.x, rest_x[2], 24);
    on1.w = toward(on1.w, centre_w, 9);
    on1.h = toward(on1.h, centre_h, 6);
    on1.y = toward(on1.y, centre_banner_y, 1.4);
    on2.x = toward(on2.x, rest_x[3], 18);
    // The incoming banner ends the slide: from 1060 to 736 at 18 a frame takes 18 frames, by which
    // time the others have arrived.
    return on2.x <= rest_x[3] ? 1 : 0;
  }
  current.x = toward(current.x, rest_x[3], 24);
  current.w = toward(current.w, side_w, 10);
  current.h = toward(current.h, side_h, 6);
  current.y = toward(current.y, side_banner_y, 1.4);
  on1.x = toward(on1.x, 1060, 18);
  back1.x = toward(back1.x, rest_x[2], 15);
  back1.w = toward(back1.w, centre_w, 9);
  back1.h = toward(back1.h, centre_h, 6);
  back1.y = toward(back1.y, centre_banner_y, 1.4);
  back2.x = toward(back2.x, rest_x[1], 17);
  // Here the last slot to arrive goes from -288 to 30 at 17 a frame, which takes 19 frames.
  return back2.x >= rest_x[1] ? -1 : 0;
}

const engine::Sprite& BannerRow::picture(engine::Engine& engine, const chart::SongTable& table, int song) {
  const std::string& path = table.songs[static_cast<std::size_t>(song)].banner;
  // A banner that could not be loaded stays in the map as an invalid sprite, so its file is tried
  // once and not on every frame. The song number is not checked and must lie within the table.
  auto found = pictures_.find(path);
  if (found != pictures_.end()) return found->second.valid() ? found->second : engine.sprite("banner_default");
  engine::Sprite picture;
  if (path != "undefined" && path != "notfound" && engine::file_exists(path))
    picture = engine.graphics().load_sprite(path, 1, 0, 0);
  const engine::Sprite& shown = pictures_.emplace(path, std::move(picture)).first->second;
  return shown.valid() ? shown : engine.sprite("banner_default");
}

void BannerRow::show(engine::Engine& engine, const chart::SongTable& table, const std::array<int, 5>& songs) {
  std::map<std::string, engine::Sprite> kept;
  for (std::size_t k = 0; k < 5; ++k) {
    songs_[k] = songs[k];
    picture(engine, table, songs_[k]);
    const std::string& path = table.songs[static_cast<std::size_t>(songs_[k])].banner;
    // Two slots may share a path. insert() keeps the entry already there, so the sprite moved out
    // for the first slot is not replaced by the emptied one.
    if (auto it = pictures_.find(path); it != pictures_.end()) kept.insert(std::move(*it));
  }
  pictures_ = std::move(kept);
}

void BannerRow::draw_current(engine::Engine& engine, engine::Graphics& g, const chart::SongTable& table, double x,
                             double y, bool favourite) {
  const Box& centre = boxes_[2];
  // At rest the position follows the caller's moving frame, while a slide uses the box.
  const double left = sliding() ? centre.x : x - centre_w / 2;
  const double top = sliding() ? centre.y : y - centre_h / 2;
  g.draw_sprite_stretched(picture(engine, table, songs_[2]), 0, left, top, centre.w, centre.h);
  if (favourite)
    g.draw_text_outline(engine.font("font_large_bold"), left + centre.w - 6, top + 2, 2, "\u2605",
                        engine::Color{255, 210, 40}, engine::black, engine::HAlign::right, engine::VAlign::top);
}

void BannerRow::draw_neighbours(engine::Engine& engine, engine::Graphics& g, const chart::SongTable& table,
                                double left_x, double right_x) {
  for (std::size_t k : {0, 1, 3, 4}) {
    const Box& b = boxes_[k];
    const double x = !sliding() && k == 1 ? left_x - side_w / 2 : !sliding() && k == 3 ? right_x - side_w / 2 : b.x;
    // At rest the outer two are skipped here: -288 + 192 is below 0, and 1060 is beyond 960.
    if (x + b.w < 0 || x > 960) continue;
    g.draw_sprite_stretched(picture(engine, table, songs_[k]), 0, x, b.y, b.w, b.h);
  }
}

}  // namespace selection
