#pragma once
// The conductor `Conductor`: the play screen's clock. It starts the music, advances the row
// clock by the measured length of every frame, keeps only the blocks and holds near the
// visible track awake, runs the timing effects, watches for the end of the song and the
// back button, and draws the background and the receptor row.
#include <cstdint>

#include "play/track_entry.hpp"

namespace play {

// Applies the visibility window to every entry of the block list.
void wake_entries_near_track(PlayState& play);

// Destroys every block and hold and releases the song's timing lists: play is over.
void end_play_objects(PlayState& play);

// Leaves the play for the menus (through the router screen); under `pellomira --play` the
// program ends instead.
void leave_play(game::Game& game, const char* screen);

class Conductor : public PlayObject {
 public:
  void create() override;
  void begin_step() override;
  void on_timer(int index) override;
  void step() override;
  void end_step() override;
  void draw(engine::Graphics& g) override;
  void on_destroy() override;

  int music_due = 0, music_started = 0, back_pressed_once = 0;
  std::uint64_t start_time = 0, time = 0;

 private:
  void quit_song();
};

}  // namespace play
