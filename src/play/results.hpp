#pragma once
// The results screen `results`: grades the play, keeps the best local score, shows the
// counts with a short reveal and the grade letter, plays the song's preview, and after a
// countdown (or a tap in a top corner) returns to the song selection.
#include <array>
#include <chrono>
#include <cstddef>
#include <string>

#include "play/track_entry.hpp"
#include "rules/grade.hpp"

namespace play {

using rules::Counts;
// The frame of a grade ("SD", "SP", "A" to "F") in the grade picture (0 to 6).
int grade_frame(const std::string& grade);
Counts counts_of(const PlayState& play);

// The label that follows `current` in the rotation NB -> FD -> HM/VM of the options column.
std::string next_status_label(const std::string& current, bool hide_background, bool hide_receptors, bool portrait);

// The mean and the spread (standard deviation) of a play's timing errors, and their median;
// nothing without presses.
struct TimingSummary {
  double mean_ms = 0, spread_ms = 0, median_ms = 0;
  std::size_t presses = 0;
};
TimingSummary summarize_timing(const std::vector<game::PlayTiming::Press>& presses);

// The counts, the score and the bests beside them are all written so: 334000, 007.
std::string score_text(double value);

// Loads the results screen's pictures and fonts, from the `next`th on, until all are loaded
// (true) or the time is `until` (false; `next` says where to go on).
bool preload_results(engine::Engine& engine, std::size_t& next, std::chrono::steady_clock::time_point until);

// Writes the score as the chart's local best, and as the song's, when it beats the stored one.
void store_local_best(game::Game& game);

class Results : public PlayObject {
 public:
  void create() override;
  void step() override;
  void draw(engine::Graphics& g) override;
  void draw_overlay(engine::Graphics& g) override;
  // The left panel's lines: my best, the world's best and the bonus.
  std::array<std::string, 3> best_texts() const;
  // The server's answer to the play's submission: its rank on the board, or why it is not
  // ranked; empty when the play was not submitted.
  std::string server_answer() const;

  std::string grade;
  int revealed = 0;
  int countdown = 20;
  bool can_leave = false;
  // Shown counts, growing towards the play's.
  double shown[7] = {};
  double left_x = -86, right_x = 1043, badge_y = 590, panel_y = -220, bottom_y = 551;
  double bar_height[8] = {};
  // The song's texts as shown, upper-cased and cut once when the screen opens.
  std::string title, artist, credit, genre;
  // Where a tap offers to watch the replay of the play.
  static constexpr engine::Rect watch_replay_area{300, 500, 660, 540};
  TimingSummary timing;

 private:
  void leave();
  void draw_timing(engine::Graphics& g);
  void draw_server_answer(engine::Graphics& g);
  bool can_watch_replay() const;
  void watch_replay();
  double seconds() const { return frames_ / 60.0; }
  long frames_ = 0;
  double next_reveal_ = 0.05, next_countdown_ = 1.2, next_label_ = 1.5;
  bool counting_ = false, letter_shown_ = false, exact_ = false, left_ = false;
};

// The grade letter: one copy shrinks into place while it appears, then a second one grows
// out of it while it fades.
class GradeLetter : public PlayObject {
 public:
  explicit GradeLetter(int frame) : frame_(frame) {}
  void step() override;
  void draw_overlay(engine::Graphics& g) override;

 private:
  int frame_;
  double scale1_ = 2, alpha1_ = 0, scale2_ = 1, alpha2_ = 1;
};

}  // namespace play
