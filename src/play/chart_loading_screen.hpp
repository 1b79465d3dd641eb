#pragma once
// The chart loading screen `chart_loading` (object `ChartLoader`): makes the play screen,
// prepares the music and the play background, then reads the chosen chart into its timing
// lists and the raw measure stream and hands over to the scroll alignment. Its pictures
// stay five seconds, unless Enter (or the centre panel) goes on once the music is decoded
// and the background written.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/checked.hpp"
#include "play/track_entry.hpp"

namespace play {

// Makes the play screen `play` for the selection: 960 x 540, or 540 x 960 for single
// play in portrait.
engine::Screen& create_play_screen(game::Game& game);

// Reads the selected chart into the play state, or refuses with the reason it cannot be
// played, for the player.
engine::Checked<> read_selected_chart(game::Game& game);

// A chart the game cannot play: the player is told why and goes back to where they came
// from (under `pellomira --play` the program ends with a message and status 3).
void refuse_chart(game::Game& game, const std::string& reason);

class ChartLoader : public PlayObject {
 public:
  void create() override;
  void step() override;
  void draw(engine::Graphics& g) override;

  bool work_done() const;  // nothing left to wait for but the pictures

 private:
  void load_background();
  void take_background();  // once it is read
  void show_background(engine::Sprite picture);
  void background_step();
  void read_chart();
  int background_loads_ = 0;
  // The size and time of the background picture last loaded, and of the one being read.
  struct PictureStamp {
    std::int64_t size;
    std::filesystem::file_time_type written;
    bool operator==(const PictureStamp&) const = default;
  };
  std::optional<PictureStamp> background_stamp_, reading_stamp_;
  engine::PictureReading reading_;
  engine::Checked<> music_;  // whether the song's music can be played
  bool wants_background_ = false, read_ = false;
  bool read_waiting_ = false;  // the chart is read once the background being read is shown
  // Declared in the order they run when both run out in one frame.
  engine::Timer background_timer_{*this, [this] { background_step(); }};
  engine::Timer read_timer_{*this, [this] { read_chart(); }};
};

}  // namespace play
