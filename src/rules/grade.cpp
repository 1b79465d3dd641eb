/*
 * Settles runs without a bad or miss and with a perfect first, then sorts the rest by percentage.
 */
#include "rules/grade.hpp"

namespace rules {

double grade_percent(const Counts& c) {
  const int all = c.perfect + c.great + c.good + c.bad + c.miss;
  if (all == 0) return 0;
  return (2.0 * c.perfect + c.great - 4.0 * c.bad - 8.0 * c.miss) / (2.0 * all) * 100;
}

std::string grade_of(const Counts& c) {
  if (c.perfect >= 1 && c.great == 0 && c.good == 0 && c.bad == 0 && c.miss == 0) return "SD";
  if (c.perfect >= 1 && (c.great >= 1 || c.good >= 1) && c.bad == 0 && c.miss == 0) return "SP";
  // A miss costs what four perfects earn: 95 perfect and 5 miss give (190 - 40) / 200, 75%, a B.
  const double percent = grade_percent(c);
  if (percent >= 85 && percent < 100) return "A";
  if (percent >= 70 && percent < 85) return "B";
  if (percent >= 50 && percent < 70) return "C";
  if (percent >= 30 && percent < 50) return "D";
  return "F";
}

}  // namespace rules
