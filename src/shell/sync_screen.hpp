#pragma once
// The sync screen `SyncScreen`: finds the song offset of the player's own setup. A steady
// beat plays through the song player, the same way as a song in play; the player steps on
// the centre panel (or taps) on each of sixteen beats after a count-in of four. The screen
// shows how far each press was from its beat and proposes the median as the song offset,
// which the player accepts (stored at once) or discards.
#include <optional>
#include <vector>

#include "shell/settings_boxes.hpp"
#include "ui/screen_controls.hpp"
#include "ui/screen_frame.hpp"

namespace shell {

// The beat's timing, as the sound `music_sync_beat` has it: a click every 500 ms from
// 1000 ms on, the first four a count-in.
inline constexpr double sync_first_click_ms = 1000, sync_beat_ms = 500;
inline constexpr int sync_count_in = 4, sync_beats = 16;
// Fewer presses than this say too little to propose an offset.
inline constexpr int sync_fewest_presses = 8;

// The time of the beat to step on (0 to 15), in the sound's milliseconds.
constexpr double sync_beat_time(int beat) { return sync_first_click_ms + sync_beat_ms * (sync_count_in + beat); }

// The middle press distance (the mean of the middle two for an even count), rounded to a
// whole millisecond; none without presses.
std::optional<double> median_ms(std::vector<double> distances);

class SyncScreen : public game::GameObject {
 public:
  enum class Stage { ready, running, result };
  enum Button { accept, try_again, discard };

  SyncScreen();
  void create() override;
  void step() override;
  void draw(engine::Graphics& g) override;

  Stage stage() const { return stage_; }
  // Each press's distance from its beat in milliseconds (positive: after the beat).
  const std::vector<double>& distances() const { return distances_; }
  // The offset proposed once the beat is over; none when too few presses came.
  const std::optional<double>& proposal() const { return proposal_; }
  void start();
  void press_result_button(Button button);
  // The song offset the player's last plays propose: the present one moved by the median of
  // how late (or early) their presses came; nothing before a play.
  std::optional<double> offset_from_plays() const;
  void use_offset_from_plays();

 private:
  // A touch went down on the button that takes the last plays' offset, while it is offered.
  bool tapped_use_plays(const engine::Input& in) const;
  void take_press(double position_ms);
  void finish();
  void leave();
  void set_song_offset(double ms);

  ui::ScreenFrame* frame_ = nullptr;
  ui::ScreenControls result_buttons_;
  Stage stage_ = Stage::ready;
  std::vector<double> distances_;
  std::vector<bool> beat_taken_ = std::vector<bool>(sync_beats, false);
  std::optional<double> proposal_;
  bool heard_playing_ = false;
  bool left_ = false;
};

}  // namespace shell
