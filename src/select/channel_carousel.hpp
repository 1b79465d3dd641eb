#pragma once
// The first stage of the song selection: a carousel of the channels, one picture at a time,
// under the top bar; opening a channel fills the song table and hands
// over to the song wheel, which hands back when the player leaves it. Entered after a
// song, the screen goes straight to the wheel of the channel and song played last.
#include <array>
#include <vector>

#include "library/song_library.hpp"
#include "select/channel_songs.hpp"
#include "select/panel_jump.hpp"
#include "ui/screen_frame.hpp"

namespace selection {

class ChannelCarousel : public game::GameObject {
 public:
  enum class Slide { none, open, back_from_wheel, previous, next };

  void create() override;
  void step() override;
  void draw(engine::Graphics& g) override;
  void draw_overlay(engine::Graphics& g) override;

  // Called by the wheel as it closes: the channel row comes back up.
  void return_from_wheel();

  bool intro_done() const { return intro_done_; }
  bool selecting() const { return selecting_; }
  Slide slide() const { return slide_; }
  bool library_empty() const;
  double top_bar_y() const { return top_bar_y_; }
  // The channel of each slot (previous, shown, next), wrapping round the channels.
  int slot_channel(int slot) const;
  // The channel folder being read again (a jump on the lower panels asks for it), or -1.
  int reloading() const { return reloading_; }
  // The channels offered, in the carousel's order.
  const std::vector<int>& channels() const { return channels_; }

 private:
  void list_channels();
  void start_reload();
  void run_reload();
  int shown_position() const;
  void read_input();
  void open_channel();
  void run_slide();
  bool wheel_open() const;

  bool intro_done_ = false, selecting_ = true, left_ = false;
  Slide slide_ = Slide::none;
  double top_bar_y_ = -220, row_y_ = 538;
  std::array<double, 3> slot_x_{55, 355, 655}, slot_alpha_{0, 1, 0};
  ui::Pulse backdrop_{0, 0.02, 0, 1};
  double ring_angle_ = 0;
  std::vector<int> channels_;
  std::size_t songs_seen_ = 0;  // of the library's songs read, when the channels were listed
  ChannelLoading loading_;
  PanelJump jump_;
  library::CacheFill reload_;
  int reloading_ = -1;
};

}  // namespace selection
