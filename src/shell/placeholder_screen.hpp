#pragma once
// A stand-in for a destination of the menus that this build does not have yet: it names
// the destination, and Back returns to the main menu.
#include <string>

#include "game/game_object.hpp"

namespace shell {

class StandInScreen : public game::GameObject {
 public:
  explicit StandInScreen(std::string destination) : destination_(std::move(destination)) {}
  void step() override;
  void draw(engine::Graphics& g) override;

  const std::string& destination() const { return destination_; }

 private:
  std::string destination_;
  bool left_ = false;
};

}  // namespace shell
