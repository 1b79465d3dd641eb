#include "play/profile_credit.hpp"

#include "engine/engine.hpp"
#include "game/game.hpp"
#include "rules/progress.hpp"

namespace play {
namespace {

constexpr int banner_seconds = 4;  // what each banner adds to the countdown

}  // namespace

ProfileCredit credit_profile(game::Game& g, const std::string& grade) {
  ProfileCredit credit;
  game::Profile& profile = g.profile;
  if (!profile.logged_in || !g.play.run.players_own()) return credit;
  credit.credited = true;
  credit.record = g.play.records.new_record;
  // The broken stage was counted when the stage failed (LifeBar::fail_stage).
  rules::Progress progress{profile.level,      profile.credits,           profile.total_score,
                           profile.experience, profile.experience_needed, profile.grades,
                           profile.broken_stages};
  credit.level_up = rules::credit_play(progress, {.grade = grade, .score = g.play.counters.score});
  profile.level = progress.level;
  profile.credits = progress.credits;
  profile.total_score = progress.total_score;
  profile.experience = progress.experience;
  profile.experience_needed = progress.experience_needed;
  profile.grades = progress.grades;
  if (g.online) g.online->save_profile();
  return credit;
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
