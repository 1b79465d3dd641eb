#pragma once
// The pad position editor `PadPositions`: the player picks single play (six touch pads)
// or double play (ten) and drags each pad of that mode where it suits their hands, over
// the top of the play screen for orientation. Reset puts the mode's pads at their default
// places; Back asks "Save changes?" when a pad has moved and stores them only on yes. On
// the keyboard Tab or Enter chooses the next pad, the arrow keys move it (held, it runs)
// and Delete resets.
#include <vector>

#include "shell/settings_boxes.hpp"
#include "ui/screen_controls.hpp"
#include "ui/screen_frame.hpp"

namespace shell {

enum class PadMode { single, double_play };

class PadPositions : public game::GameObject {
 public:
  PadPositions();
  void step() override;
  void draw(engine::Graphics& g) override;
  void draw_overlay(engine::Graphics& g) override;  // editing: over the screen frame's bars, as play has none
  void async_dialog(const engine::DialogEvent& event) override;

  // One pad being moved: its number in the stored table, its picture and where it stands.
  struct Piece {
    int pad = 0;
    double x = 0, y = 0;
    engine::Rect region;  // the touch area around (0, 0); it moves with the piece
    const char* picture = "";
    bool mirrored = false;
    bool dragged = false;
    long touch = 0;
  };

  bool editing() const { return editing_; }
  PadMode mode() const { return mode_; }
  const std::vector<Piece>& pieces() const { return pieces_; }
  void start_editing(PadMode mode);
  void reset_pieces();
  int chosen() const { return chosen_; }  // the pad the keyboard moves
  bool changed() const;                   // a pad stands elsewhere than stored

  static constexpr engine::Rect single_button{327, 260, 432, 319}, double_button{527, 260, 632, 316};
  static constexpr engine::Rect reset_button{428, 240, 532, 299};

 private:
  void drag_pieces();
  void move_chosen_by_keys();
  void end_editing(bool save);

  ui::ScreenControls mode_buttons_;
  bool editing_ = false;
  PadMode mode_ = PadMode::single;
  std::vector<Piece> pieces_;
  int save_question_ = 0;
  int chosen_ = 0;
  int arrow_frames_ = 0;  // how long an arrow key has been held
  bool reset_pressed_ = false;
  bool left_ = false;
};

}  // namespace shell
