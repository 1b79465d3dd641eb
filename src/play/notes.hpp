#pragma once
// The measure objects `Measure`: one block of rows of the stream. Each takes over the
// scroll when the row clock reaches it, judges its rows against the lanes' input once per
// frame, and draws its notes. Judging rewrites the rows in place: a taken cell becomes 0
// (or F after a Good or a Bad), a row that is never judged again carries a "*".
#include <string>
#include <vector>

#include "play/track_entry.hpp"

namespace play {

// The cells of a row: its first panels characters before any "*" (a shorter row has no
// note on the missing panels).
std::size_t row_cells(const std::string& row, int panels);
inline bool row_is_marked(const std::string& row) { return row.find('*') != std::string::npos; }
// A row is complete when no cell left in it is one that an input takes.
bool row_complete(const std::string& row, int panels);

class Measure : public TrackEntry {
 public:
  // Where the block starts, how many of its rows make a beat, and its scroll factor.
  double start_position = 0, rows_per_beat = 1, scroll_factor = 1;
  std::vector<std::string> rows;
  bool took_over_scroll = false;  // the block has become the one that scrolls the track

  std::size_t row_count() const { return rows.size(); }
  // Judgement distance of row i (cr) and the fractional row at judgement distance d.
  double row_distance(double i) const;
  double row_at_distance(double d) const;
  // Scroll distance of row i from the receptor and the fractional row at scroll distance d.
  double row_scroll_distance(double i) const;
  double row_at_scroll_distance(double d) const;
  double row_position(std::size_t i) const {
    return start_position + chart::positions_per_beat * static_cast<double>(i) / rows_per_beat;
  }

  // The rows judging looks at this frame: [first, last).
  void judged_rows(std::size_t& first, std::size_t& last) const;
  // True when the row is held back this frame by an unfinished delay.
  bool row_waits_for_delay(std::size_t row) const;

  void step() override;      // scroll take-over
  void end_step() override;  // judge_rows()
  void draw_overlay(engine::Graphics& g) override;

  void judge_rows();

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
