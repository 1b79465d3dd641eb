/*
 * Turns the server's answer in the play records into a credit, and announces it with banners that
 * wait out a delay, sound a cue and sweep across the results.
 */
#include "play/profile_credit.hpp"

#include "engine/engine.hpp"
#include "game/game.hpp"

namespace play {
namespace {

constexpr int banner_seconds = 4;  // what each banner adds to the countdown

}  // namespace

ProfileCredit server_credit(const game::Game& g) {
  const game::PlayRecords& records = g.play.records;
  if (!g.profile.logged_in || !g.play.run.players_own()) return {};
  return ProfileCredit{records.credited, records.new_record, records.level_up};
}

int schedule_result_banners(engine::Screen& screen, const ProfileCredit& credit) {
  int seconds = 0;
  if (credit.record) {
    screen.create<ResultBanner>(ResultBanner::new_record, 4 * 60);
    seconds += banner_seconds;
  }
  if (credit.level_up) {
    screen.create<ResultBanner>(ResultBanner::level_up, (credit.record ? 7 : 4) * 60);
    seconds += banner_seconds;
  }
  return seconds;
}

void ResultBanner::step() {
  if (delay_ > 0) {
    if (--delay_ == 0) engine().play_sound(kind_ == new_record ? "cue_record" : "cue_level_up");
    return;
  }
  if (first_frame_) {
    first_frame_ = false;
    x_ += 5;
  } else {
    // Starting from -286, 35 steps of 20 reach 414, 87 of 1 reach 501 and 45 of 20 reach 1401:
    // with the first move 168 frames, fewer than the 180 between the two delays, so a record's
    // banner is gone before the level-up's cue.
    x_ += x_ > 400 && x_ <= 500 ? 1 : 20;
  }
  if (x_ > 1400) destroy();
}

void ResultBanner::draw_overlay(engine::Graphics& g) {
  if (!showing()) return;
  g.draw_sprite(engine().sprite("results_backdrop"), 0, 0, 0, {.alpha = 0.7});
  g.draw_sprite(engine().sprite("results_banner"), kind_, x_, 270);
}

}  // namespace play
