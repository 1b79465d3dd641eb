/*
 * Credits graded plays to a player's progress, with the grade's text choosing both the count that
 * rises and the experience gained.
 */
#include "rules/progress.hpp"

namespace rules {

int& GradeCounts::operator[](std::string_view grade) {
  if (grade == "SD") return all_perfect;
  if (grade == "SP") return full_combo;
  if (grade == "A") return a;
  if (grade == "B") return b;
  if (grade == "C") return c;
  if (grade == "D") return d;
  return f;
}

double grade_experience(std::string_view grade) {
  static constexpr std::string_view grades[] = {"SD", "SP", "A", "B", "C", "D"};
  static constexpr double experience[] = {12, 10, 8, 6, 4, 2};
  for (int i = 0; i < 6; ++i) {
    if (grade == grades[i]) return experience[i];
  }
  return 1;
}

bool credit_play(Progress& progress, const GradedPlay& play) {
  if (play.stage_broken) progress.broken_stages += 1;
  progress.experience += grade_experience(play.grade);
  progress.grades[play.grade] += 1;
  progress.total_score += play.score;
  progress.credits += 1;
  // What is left over counts towards the next level: 15 experience plus 10 for "SP" with 20 needed
  // raises the level, leaves 5 and needs 30 next.
  if (progress.experience < progress.experience_needed) return false;
  progress.level += 1;
  progress.experience -= progress.experience_needed;
  progress.experience_needed += 10;
  return true;
}

}  // namespace rules
