#pragma once
// The grade of a play from its judgement counts.
#include <string>

namespace rules {

struct Counts {
  int perfect = 0, great = 0, good = 0, bad = 0, miss = 0;
};

// (2 perfect + great - 4 bad - 8 miss) / (2 x all judgements) x 100; 0 without any.
double grade_percent(const Counts& c);
// "SD", "SP", "A" to "F".
std::string grade_of(const Counts& c);

}  // namespace rules
