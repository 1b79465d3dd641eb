// What a graded play credits to a player's progress.
#include <gtest/gtest.h>

#include "rules/progress.hpp"

namespace rules {
namespace {

// Each grade starts from a fresh Progress, so the totals show one play alone. Even the largest
// award leaves 5 + 12 = 17 of the 40 needed, so credit_play returns false and the level stays.
TEST(Progress, APlayCreditsItsGradeScoreAndExperience) {
  const struct {
    const char* grade;
    double experience;
  } grades[] = {{"SD", 12}, {"SP", 10}, {"A", 8}, {"B", 6}, {"C", 4}, {"D", 2}, {"F", 1}, {"?", 1}};
  for (const auto& g : grades) {
    Progress p{.level = 3, .credits = 7, .total_score = 1000, .experience = 5, .experience_needed = 40, .grades = {}};
    EXPECT_FALSE(credit_play(p, {.grade = g.grade, .score = 250000}));
    EXPECT_EQ(p.credits, 8) << g.grade;
    EXPECT_EQ(p.total_score, 251000) << g.grade;
    EXPECT_EQ(p.experience, 5 + g.experience) << g.grade;
    EXPECT_EQ(p.grades[g.grade], 1) << g.grade;
    EXPECT_EQ(p.level, 3);
    EXPECT_EQ(p.broken_stages, 0);
  }
}

TEST(Progress, ALevelAtMostPerPlayAndABrokenStage) {
  Progress p{.level = 1, .experience = 9, .experience_needed = 10, .grades = {}};
  EXPECT_TRUE(credit_play(p, {.grade = "SD", .score = 0}));  // 21 of 10: one level, the rest kept
  EXPECT_EQ(p.level, 2);
  EXPECT_EQ(p.experience, 11);
  EXPECT_EQ(p.experience_needed, 20);
  // Carries on from the 11 left above: 11 + 1 = 12 is short of the new 20, so no level is gained.
  // A broken stage still counts its grade and earns its experience.
  EXPECT_FALSE(credit_play(p, {.grade = "F", .score = 0, .stage_broken = true}));
  EXPECT_EQ(p.broken_stages, 1);
  EXPECT_EQ(p.grades.f, 1);
  EXPECT_EQ(p.experience, 12);
}

}  // namespace
}  // namespace rules
