#pragma once
// The filter window over the song wheel: which songs the wheel shows (style, level range,
// songs not played yet, best grade below one, BPM range) and their order. It opens when
// both lower panels are stepped together while browsing, or with F on the keyboard. Rows
// are chosen with the lower panels and entered with the centre panel; inside a row the
// lower panels change its value, which the wheel shows at once. The upper panels step back
// out; closing keeps the choice in settings.dat.
#include <cstdint>
#include <string>

#include "game/game_object.hpp"

namespace selection {

class FilterWindow : public game::GameObject {
 public:
  enum class Row { style, lowest_level, highest_level, unplayed, grade_below, lowest_bpm, highest_bpm, order };
  static constexpr int row_count = 8;

  void create() override;
  void step() override;
  void draw_overlay(engine::Graphics& g) override;

  Row row() const { return static_cast<Row>(row_); }
  bool in_row() const { return in_row_; }
  // The value a row shows ("Any", "12", "By title").
  std::string value_text(Row row) const;
  // Closes the window and keeps the choice.
  void close();

 private:
  void change_value(int direction);

  int row_ = 0;
  bool in_row_ = false;
  std::int64_t opened_frame_ = 0;  // the press that opened the window is not read again
};

}  // namespace selection
