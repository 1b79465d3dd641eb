#pragma once
// The song wheel's row of five banners, from two songs back to two songs on around the
// current one, and the slide that moves the row one place a step: the current banner
// shrinks into a side frame while its neighbour grows into the song frame. At rest the
// current banner and its two nearest neighbours ride with the frames around them. Only
// the five songs' pictures are kept, so a step decodes the one banner that came in.
#include <array>
#include <map>
#include <string>

#include "chart/song_table.hpp"
#include "engine/engine.hpp"

namespace selection {

class BannerRow {
 public:
  // The slide, at most one at a time.
  enum class Slide { none, next, previous };

  Slide slide() const { return slide_; }
  bool sliding() const { return slide_ != Slide::none; }
  void start_slide(Slide slide) { slide_ = slide; }
  // The slide ends where the banners are (the wheel closing moves them on).
  void stop_slide() { slide_ = Slide::none; }
  // A frame of the slide; at its end the direction of the step it made (1 on, -1 back),
  // else 0.
  int run_slide();
  // Every banner at its place at rest, the slide over.
  void rest();
  // Every banner moved up by `distance` (the wheel closing).
  void lift(double distance);

  // The songs of the five slots, two back to two on; their pictures are the ones kept.
  void show(engine::Engine& engine, const chart::SongTable& table, const std::array<int, 5>& songs);
  // The song each slot shows, 0 to 4: two back to two on.
  int song(int slot) const { return songs_[static_cast<std::size_t>(slot)]; }
  // The song's banner, or the default one when it has none that can be read.
  const engine::Sprite& picture(engine::Engine& engine, const chart::SongTable& table, int song);

  // The current banner in the song frame centred at (x, y) when at rest, marked when the
  // song is a favourite.
  void draw_current(engine::Engine& engine, engine::Graphics& g, const chart::SongTable& table, double x, double y,
                    bool favourite);
  // The four neighbours; at rest the nearest two in the side frames centred at these x.
  void draw_neighbours(engine::Engine& engine, engine::Graphics& g, const chart::SongTable& table, double left_x,
                       double right_x);

 private:
  // A banner's rectangle: its top-left corner and size.
  struct Box {
    double x, y, w, h;
  };
  Slide slide_ = Slide::none;
  std::array<Box, 5> boxes_{};
  std::array<int, 5> songs_{};
  std::map<std::string, engine::Sprite> pictures_;  // by the banner's path
};

}  // namespace selection
