#include "play/profile_credit.hpp"

#include "engine/engine.hpp"
#include "game/game.hpp"
#include "play/results.hpp"

namespace play {
namespace {

int& grade_count(game::GradeCounts& counts, const std::string& grade) {
  if (grade == "SD") return counts.sd;
  if (grade == "SP") return counts.sp;
  if (grade == "A") return counts.a;
  if (grade == "B") return counts.b;
  if (grade == "C") return counts.c;
  if (grade == "D") return counts.d;
  return counts.f;
}

constexpr int banner_seconds = 4;  // what each banner adds to the countdown

}  // namespace

ProfileCredit credit_profile(game::Game& g, const std::string& grade) {
  ProfileCredit credit;
  game::Profile& profile = g.profile;
  if (!profile.logged_in || !g.play.run.players_own()) return credit;
  credit.credited = true;
  credit.record = g.play.records.new_record;
  profile.experience += grade_experience(grade);
  grade_count(profile.grades, grade) += 1;
  profile.total_score += g.play.counters.score;
  profile.credits += 1;
  if (profile.experience >= profile.experience_needed) {
    profile.level += 1;
    profile.experience -= profile.experience_needed;
    profile.experience_needed += 10;
    credit.level_up = true;
  }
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
