#pragma once
// The song wheel, second stage of the song selection: the channel's songs one at a time
// between their neighbours (banner_row.hpp), with title and the levels of their charts,
// and a preview of the music; letters typed open its search line (search_line.hpp). From
// it the player chooses single or double play; the wheel then moves its frames aside for
// the level choice (level_choice.hpp), where a chart is chosen and started. When the
// settings set a time limit, its end starts a song by itself. The wheel makes its command
// window, which holds the play options, and removes it when it closes.
#include <string>
#include <vector>

#include "chart/song_table.hpp"
#include "select/banner_row.hpp"
#include "select/channel_songs.hpp"
#include "select/level_choice.hpp"
#include "select/panel_jump.hpp"
#include "select/search_line.hpp"
#include "select/song_list.hpp"
#include "ui/screen_frame.hpp"

namespace selection {

class PanelInput;

class SongWheel : public game::GameObject {
 public:
  // The level choice is shown from the move toward it to the end of the move back.
  enum class Stage { entry, browsing, to_level_choice, level_choice, back_to_browsing, closing };

  void create() override;
  void on_destroy() override;
  void step() override;
  void draw(engine::Graphics& g) override;
  void draw_overlay(engine::Graphics& g) override;
  void async_http(const engine::HttpEvent& event) override;

  Stage stage() const { return stage_; }
  // Moving toward the level choice, on it, or moving back from it.
  bool in_level_choice() const {
    return stage_ == Stage::to_level_choice || stage_ == Stage::level_choice || stage_ == Stage::back_to_browsing;
  }
  // Whether the level carousel is in sight: in the level choice, and while the wheel closes
  // from it (its levels stay those of the chosen style until they are gone).
  bool level_carousel_shown() const {
    return in_level_choice() || (stage_ == Stage::closing && closed_from_level_choice_);
  }
  bool song_sliding() const { return banners_.sliding(); }
  LevelChoice& level_choice() { return level_choice_; }
  const LevelChoice& level_choice() const { return level_choice_; }
  // The seconds left of the time limit; 0 when there is none.
  int timeout() const { return timeout_; }
  int revealed_cells() const { return revealed_cells_; }
  // The levels of the current song's charts, single and double.
  const chart::Levels& levels() const { return levels_; }
  const BannerRow& banners() const { return banners_; }
  double bottom_bar_y() const { return bottom_bar_y_; }
  // The level choice's input is off while the command window is open.
  bool command_window_open() const;

  // The song numbers shown, in the wheel's order: those the search and the filter let
  // through.
  const std::vector<int>& shown_songs() const { return order_; }
  // Shows the songs again after the search, the filter or the order changed, staying on
  // the current song when it is still shown.
  void show_songs();
  // The search line: open while the player types; its words stay after Enter.
  bool searching() const { return search_.open(); }
  const std::string& search_words() const { return search_.words(); }
  // Marks or unmarks the current song as a favourite.
  void toggle_favourite();
  // The way back from the level choice to browsing begins.
  void leave_level_choice() { stage_ = Stage::back_to_browsing; }
  // Back to the channels: the wheel moves away and is gone.
  void close();
  void stop_preview();

 private:
  using Slide = BannerRow::Slide;

  void run_entry();
  // Brings in the channel's songs the library read in the background since.
  void take_read_songs();
  void read_browsing_input(const PanelInput& panels);
  // True when the search line took this frame's keys (the panels then do not act).
  bool read_search_input(const PanelInput& panels);
  void open_filter_window();
  bool filter_window_open() const;
  void start_song_slide(Slide slide);
  void finish_song_step(int direction, bool reload_banners);
  void run_hold_repeat(const PanelInput& panels);
  void on_repeat_timer(int direction);
  // A second of the time limit has passed.
  void count_time_limit();
  // The next cell of the level overview appears.
  void reveal_cell();
  // The banners of the songs around the current one.
  void load_banners();
  void start_preview();
  void run_closing();
  void draw_mini_hexagons(engine::Graphics& g);

  void choose_style(game::Style style);
  // The wheel's frames move aside for the level choice, or back.
  void run_style_move();
  void start_by_time_limit();

  int songs() const;
  // The song `offset` places from the current one, round the shown songs.
  int song_at(int offset) const;

  Stage stage_ = Stage::entry;
  bool closed_from_level_choice_ = false;
  BannerRow banners_;
  int entry_frames_ = 0;
  int timeout_ = 0;
  int revealed_cells_ = -1;
  chart::Levels levels_;
  LevelChoice level_choice_{*this};
  // The hold-repeat of each direction: whether its first 0.8 s has passed.
  bool next_repeating_ = false, previous_repeating_ = false;
  ui::Pulse glow_{0.4, 0.04, 0, 1};

  engine::Timer time_limit_timer_{*this, [this] { count_time_limit(); }};  // the time limit's seconds
  engine::Timer reveal_timer_{*this, [this] { reveal_cell(); }};     // the level overview's cells appear one by one
  engine::Timer preview_timer_{*this, [this] { start_preview(); }};  // the music preview starts
  // The preview fades out after the song's sample length.
  engine::Timer preview_fade_timer_{*this, [this] { game().device.fade_out_preview(1500); }};
  engine::Timer repeat_next_timer_{*this, [this] { on_repeat_timer(1); }};  // the hold-repeat of the down-right panel
  engine::Timer repeat_previous_timer_{*this, [this] { on_repeat_timer(-1); }};  // and of the down-left one

  SongList list_;
  ChannelLoading read_songs_;  // the songs read in the background, going into the table
  std::size_t songs_seen_ = 0;   // of the library's songs read, when the table last followed
  std::vector<int> order_;  // the songs shown
  int position_ = 0;        // of the current song in order_
  SearchLine search_;
  PanelJump jump_;

  // Geometry: the song frame (with the current banner), the info panel, the side frames,
  // the title bar, the buttons, the bottom bar and the level carousel.
  double frame_x_ = 480, frame_y_ = 231 - 24 * 24;
  double info_x_ = 480, info_y_ = 231 - 24 * 24;
  double side_left_x_ = 126 - 12 * 24, side_right_x_ = 832 + 12 * 24;
  double title_y_ = 370 + 13 * 24;
  double single_x_ = 240 - 18 * 24, double_x_ = 722 + 18 * 24;
  double bottom_bar_y_ = 551;
  double carousel_y_ = 600;
};

}  // namespace selection
