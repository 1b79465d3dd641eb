#pragma once
// The measure objects `Measure`: one block of rows of the stream. Each takes over the
// scroll when the row clock reaches it, judges its rows against the lanes' input once per
// frame, and draws its notes. Judging rewrites the rows in place: a taken cell becomes 0
// (or F after a Good or a Bad), a row that is never judged again carries a "*".
#include <string>
#include <vector>

#include "play/track_entry.hpp"

namespace play {

// Judgements: 1 Perfect, 2 Great, 3 Good, 4 Bad, 5 Miss.
inline constexpr int judge_perfect = 1, judge_great = 2, judge_good = 3, judge_bad = 4, judge_miss = 5;

// Applies a judgement to the score, the combo and the life; nothing once the stage failed.
void apply_judgement(PlayState& play, int m);

// The cells of a row: its first nmode characters before any "*" (a shorter row has no
// note on the missing panels).
std::size_t row_cells(const std::string& row, int nmode);
inline bool row_is_marked(const std::string& row) { return row.find('*') != std::string::npos; }
// A row is complete when no cell left in it is one that an input takes.
bool row_complete(const std::string& row, int nmode);

class Measure : public TrackEntry {
 public:
  double pos_ini = 0, split = 1, scroll = 1;
  std::vector<std::string> a_notes;
  int changed = 0;

  std::size_t size_a_notes() const { return a_notes.size(); }
  // Judgement distance of row i (cr) and the fractional row at judgement distance d.
  double get_y_step(double i) const;
  double get_j_step(double d) const;
  // Scroll distance of row i from the receptor and the fractional row at scroll distance d.
  double get_y_step_2(double i) const;
  double get_j_step_2(double d) const;
  double row_position(std::size_t i) const { return pos_ini + 192 * static_cast<double>(i) / split; }

  // The rows judging looks at this frame: [first, last).
  void judged_rows(std::size_t& first, std::size_t& last) const;
  // True when the row is held back this frame by an unfinished delay.
  bool row_waits_for_delay(std::size_t row) const;

  void step() override;      // scroll take-over
  void end_step() override;  // gameplay()
  void draw_overlay(engine::Graphics& g) override;

  void gameplay();

 private:
  void draw_cell(engine::Graphics& g, char cell, int panel, double y);
};

// The mine overlay: a white-to-black shade over the screen, flashed by every mine hit.
class MineFlash : public PlayObject {
 public:
  double alpha = 1;
  void step() override;
  void draw_overlay(engine::Graphics& g) override;
};

}  // namespace play
