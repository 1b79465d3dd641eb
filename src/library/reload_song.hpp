#pragma once
// The screen reload_songs: the player picks "All channels" or one channel with the panels or
// the arrows and Enter, or by touch (a tap chooses a row, a second tap reloads it). All channels empties the cache folder, lists the channels again and
// rebuilds the song cache (after a question, since that takes a while); one channel reads
// only that folder's songs again. Either way the progress shows, and the screen then
// returns to the settings. Back returns at once.
#include <optional>
#include <string>

#include "game/game_object.hpp"
#include "library/song_library.hpp"

namespace library {

class SongReload : public game::GameObject {
 public:
  void step() override;
  void async_dialog(const engine::DialogEvent& event) override;
  void draw(engine::Graphics& g) override;
  void draw_overlay(engine::Graphics& g) override;

  // The picker's rows: 0 is "All channels", row k the channel k - 1.
  int rows() const;
  int chosen_row() const { return chosen_; }
  bool picking() const { return stage_ == Stage::picking; }
  // The channel being read again, or -1 (also while every channel is).
  int reloading_channel() const { return stage_ == Stage::one_channel ? chosen_ - 1 : -1; }

 private:
  enum class Stage { picking, all_channels, one_channel, done };
  void reload_all();
  void reload_channel(int channel);
  void fill_step();
  void finish();
  std::string row_text(int row) const;
  int first_shown_row() const;
  std::optional<int> tapped_row() const;

  Stage stage_ = Stage::picking;
  int chosen_ = 0;
  int question_ = 0;  // the question before reloading every channel, while it is open
  CacheFill fill_;
  engine::Timer fill_timer_{*this, [this] { fill_step(); }};  // the next frame's share of the songs
};

}  // namespace library
