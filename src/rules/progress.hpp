#pragma once
// A player's progress: level, credits, total score, experience, grade counts and broken
// stages, and the one rule that credits a graded play to it. The game credits its own
// profile with it, and the server credits the profile of every play it verified.
#include <string_view>

namespace rules {

// How many plays ended with each grade: "SD" (every step Perfect), "SP" (no Bad and no
// Miss, but not every step Perfect), then "A" to "F".
struct GradeCounts {
  int all_perfect = 0, full_combo = 0, a = 0, b = 0, c = 0, d = 0, f = 0;

  // The count of "SD", "SP", "A" to "F"; any other text counts as "F".
  int& operator[](std::string_view grade);

  bool operator==(const GradeCounts&) const = default;
};

struct Progress {
  int level = 0;
  int credits = 0;
  double total_score = 0;
  double experience = 0, experience_needed = 0;  // towards the next level
  GradeCounts grades;
  int broken_stages = 0;

  bool operator==(const Progress&) const = default;
};

// The experience a grade gives: 12 for "SD", 10 for "SP", then 8, 6, 4, 2 for "A" to
// "D" and 1 for "F".
double grade_experience(std::string_view grade);

// A graded play of the player's own: its grade (a failed stage is an "F"), its score,
// and whether the stage broke (failed with break stage on).
struct GradedPlay {
  std::string_view grade;
  double score = 0;
  bool stage_broken = false;
};

// Credits the play: one credit, its score, its grade's count and experience, a broken
// stage when it broke. At most one level per play; true when the level rose.
bool credit_play(Progress& progress, const GradedPlay& play);

}  // namespace rules
