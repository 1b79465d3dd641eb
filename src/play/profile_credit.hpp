#pragma once
// What a graded play gives a logged-in player's profile (credits, total score, experience
// and level, the grade's count), and the banners that announce a new world record and a
// level-up on the results screen.
#include <string>

#include "play/track_entry.hpp"

namespace play {

struct ProfileCredit {
  bool credited = false;  // a logged-in player's own play (not the bot's)
  bool record = false;    // the record submission stored a new world record
  bool level_up = false;
};

// Credits the play of the given grade and saves the profile. At most one level per play.
ProfileCredit credit_profile(game::Game& game, const std::string& grade);

// A banner that sweeps across the results over a dark backdrop, after a delay: a new
// world record or a level-up.
class ResultBanner : public PlayObject {
 public:
  enum Kind { new_record = 0, level_up = 1 };  // the frames of the banner picture
  // Drawn above the results and their grade letter.
  ResultBanner(Kind kind, int delay_frames) : kind_(kind), delay_(delay_frames) { set_layer(1); }
  void step() override;
  void draw_overlay(engine::Graphics& g) override;

  bool showing() const { return delay_ <= 0; }
  double x() const { return x_; }

 private:
  Kind kind_;
  int delay_;
  double x_ = -291;
  bool first_frame_ = true;
};

// Shows the banners the credit announces, with the seconds they add to the countdown.
int schedule_result_banners(engine::Screen& screen, const ProfileCredit& credit);

}  // namespace play
