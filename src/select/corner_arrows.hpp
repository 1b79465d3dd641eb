#pragma once
// The four arrows in the screen's corners, one per diagonal panel, over its touch region:
// they fly out from the centre when the screen opens and shrink while their panel is held.
#include <array>

#include "game/game_object.hpp"

namespace selection {

class CornerArrows : public game::GameObject {
 public:
  void step() override;
  void draw_overlay(engine::Graphics& g) override;

  double x(int arrow) const { return x_[arrow]; }
  double y(int arrow) const { return y_[arrow]; }

 private:
  std::array<double, 4> x_{480, 480, 480, 480}, y_{270, 270, 270, 270};
  std::array<double, 4> scale_{1, 1, 1, 1};
};

}  // namespace selection
