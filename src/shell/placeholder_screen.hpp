#pragma once
// A stand-in for a destination of the menus that this build does not have yet: it names
// the destination, and Back returns to the main menu.
#include <string>

#include "shell/game_object.hpp"

namespace shell {

class hb_placeholder : public GameObject {
 public:
  explicit hb_placeholder(std::string destination) : destination_(std::move(destination)) {}
  void step() override;
  void draw(engine::Graphics& g) override;

  const std::string& destination() const { return destination_; }

 private:
  std::string destination_;
  bool left_ = false;
};

}  // namespace shell
