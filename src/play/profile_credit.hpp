#pragma once
// What the game server credited a logged-in player's play with (its judging of the replay
// decides credits, total score, experience and level, the grade's count), and the banners
// that announce a new world record and a level-up on the results screen.
#include <string>

#include "play/track_entry.hpp"

namespace play {

struct ProfileCredit {
  bool credited = false;  // the server stored and credited a logged-in player's own play
  bool record = false;    // the song's new world record
  bool level_up = false;
};

// What the server answered the play's submission (nothing for the bot, a replay, or a
// player not logged in).
ProfileCredit server_credit(const game::Game& game);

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
