#pragma once
// The conductor `Conductor`: the play screen's clock. It starts the music, steps the rules
// of play by the measured length of every frame with the frame's panel events (the
// player's, or the bot's), shows what each frame's judging did, watches for the end of the
// song and the back button, and draws the background and the receptor row.
#include <cstdint>
#include <optional>

#include "play/track_entry.hpp"
#include "rules/autoplay.hpp"

namespace play {

// Destroys every block and hold on the screen and releases the song's timing lists: play
// is over.
void end_play_objects(engine::Screen& screen, PlayState& play);

// Shows what a frame's judging did: the judgement text's judgement, the receptor flashes,
// the mine flash, and a failed stage's end.
void show_judging(engine::Screen& screen, PlayState& play, const rules::FrameReport& report);

// Draws the picture behind the play and the receptor row.
void draw_play_background(engine::Engine& engine, const game::Game& game, engine::Graphics& g);

// Leaves the play for the menus (through the router screen); under `pellomira --play` the
// program ends instead.
void leave_play(game::Game& game, const char* screen);

class Conductor : public PlayObject {
 public:
  void create() override;
  void begin_step() override;
  void step() override;
  void draw(engine::Graphics& g) override;

  bool music_due = false;          // beat zero's time has come: the music should be playing
  bool music_started = false;      // the device has been told to play the song
  bool back_pressed_once = false;  // a first Back press asked to confirm the quit
  std::uint64_t start_time = 0, time = 0;

 private:
  void end_song();  // the music has stopped for two seconds
  void quit_song();
  void run_rules();
  void end_replay();
  void show_frame(const rules::FrameReport& report);
  std::optional<rules::Autoplay> bot_;  // plays instead of the player with --autoplay
  std::size_t replay_frame_ = 0;        // the next frame of the replay played back
  double replay_time_ = 0;              // the time shown that its frames have not used yet
  double last_row_ = 1;                 // where the chart's last row lies, for the timing graph
  std::size_t results_preloaded_ = 0;   // how many of the results' pictures and fonts are loaded
  std::int64_t submit_after_frame_ = 0;  // the play ended in this frame; its submission follows
  engine::Timer end_timer_{*this, [this] { end_song(); }};
  engine::Timer back_timer_{*this, [this] { back_pressed_once = false; }};  // a second Back press's time
};

}  // namespace play
