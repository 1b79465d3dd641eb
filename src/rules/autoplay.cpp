#include "rules/autoplay.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "chart/note_letters.hpp"

namespace rules {
namespace {

using chart::is_one_of;
namespace letters = chart::letters;

// Where a row stands in the order the blocks judge: block by block, row by row.
using Place = std::pair<std::size_t, std::size_t>;

struct LaneNeeds {
  bool tap_due = false;  // an untaken tap is at its nearest to the receptor, or late
  char tap = '0';
  Place tap_place;
  bool mine_before = false;     // a mine in reach is judged before the tap: a press takes it first
  bool mine_after = false;      // a mine in reach is judged after the tap, in the same block
  bool mine_elsewhere = false;  // a mine in reach in another block: a press takes it too
  bool hold = false;            // a held cell is due, or a hold of the lane runs
  // A hold starts on a row whose tap on another lane is not due yet. Taking the head by
  // holding does not end the press's scan while that tap is left in the row, so a press now
  // would go on and take the lane's next tap early; pressed with the row's tap, the press
  // ends on that row.
  bool hold_waits_for_row = false;
  // The first tap in reach that is not due yet, and whether a mine of a later block, still
  // out of reach, comes into reach next frame: every block judges the press, so a press
  // then would take that mine too, and this frame is the last to take the tap safely, early.
  bool tap_ahead = false;
  char tap_ahead_letter = '0';
  Place tap_ahead_place;
  bool mine_before_tap_ahead = false;
  bool mine_arrives = false;
  double tap_distance = 0;          // how far ahead the due tap is (cr)
  double nearest_mine_ahead = 1e300;  // the nearest mine of the lane beyond the Bad window (cr)
};

}  // namespace

std::vector<PanelEvent> Autoplay::plan(const Play& play) {
  std::vector<PanelEvent> events;
  if (play.ended()) return events;
  const Clock& clock = play.clock();
  const int panels = play.options().panels;
  std::array<LaneNeeds, chart::max_panels + 1> needs{};
  // Presses come at their own time: a tap the clock reaches within this frame is due, and
  // pressed when the clock is on it.
  double still = 0;
  const double frame_reach = play.rows_beyond(clock.frame_seconds, still) + 1e-6;  // rows are sums of steps
  // The first row judged this frame that a press or a hold acts on: a judgement there sets
  // is_check before later plain taps are reached.
  bool any_due = false;
  Place first_due;
  std::size_t block_number = 0;
  for (const TrackEntry& entry : play.track().order) {
    if (entry.is_hold) {
      const Hold& hold = play.track().holds[entry.index];
      if (hold.active && !hold.gone && !hold.fake && hold.head_position <= clock.position + clock.rows_this_frame &&
          clock.position <= hold.tail_position)
        needs[hold.panel + 1].hold = true;
      continue;
    }
    const Block& block = play.track().blocks[entry.index];
    if (!block.active) continue;
    const std::size_t b = block_number++;
    std::size_t first = 0, last = 0;
    block.judged_rows(clock, play.options().screen_height, first, last);
    // One frame's advance further than judging looks: the mines that come into reach next.
    const double size = static_cast<double>(block.rows.size());
    const double beyond = std::clamp(
        std::floor(block.row_at_distance(clock.windows[4] + std::max(clock.rows_this_frame, frame_reach), clock)) + 1,
        0.0, size);
    last = std::max(last, static_cast<std::size_t>(beyond));
    for (std::size_t row = first; row < last; ++row) {
      const std::string& notes = block.rows[row];
      if (row_is_marked(notes) || play.row_waits_for_delay(block, row)) continue;
      const double distance = block.row_distance(static_cast<double>(row), clock);
      const double y = std::round(distance);
      if (y < -clock.windows[4]) continue;
      const std::size_t cells = row_cells(notes, panels);
      if (y > clock.windows[4]) {
        for (std::size_t i = 0; i < cells; ++i) {
          LaneNeeds& lane = needs[i + 1];
          if (!is_one_of(notes[i], letters::mines)) continue;
          lane.nearest_mine_ahead = std::min(lane.nearest_mine_ahead, y);
          // A mine in the tap's own block is safe: the press ends on the tap's row.
          if (lane.tap_ahead && lane.tap_ahead_place.first != b && y <= clock.windows[4] + clock.rows_this_frame)
            lane.mine_arrives = true;
        }
        continue;
      }
      bool row_tap_not_due = false;
      for (std::size_t i = 0; i < cells; ++i)
        row_tap_not_due |= is_one_of(notes[i], letters::taps) && distance > frame_reach;
      for (std::size_t i = 0; i < cells; ++i) {
        LaneNeeds& lane = needs[i + 1];
        const char cell = notes[i];
        const bool due_tap = is_one_of(cell, letters::taps) && distance <= frame_reach;
        const bool due_hold = is_one_of(cell, letters::held) && y <= clock.rows_this_frame;
        if ((due_tap || due_hold) && !any_due) {
          any_due = true;
          first_due = {b, row};
        }
        if (due_tap && !lane.tap_due) {
          lane.tap_due = true;
          lane.tap = cell;
          lane.tap_place = {b, row};
          lane.tap_distance = distance;
        }
        if (is_one_of(cell, letters::taps) && !due_tap && !lane.tap_due && !lane.tap_ahead) {
          lane.tap_ahead = true;
          lane.tap_ahead_letter = cell;
          lane.tap_ahead_place = {b, row};
        }
        if (due_hold && row_tap_not_due) lane.hold_waits_for_row = true;
        if (due_hold) lane.hold = true;
        if (is_one_of(cell, letters::mines)) {
          if (!lane.tap_ahead) lane.mine_before_tap_ahead = true;
          if (!lane.tap_due) {
            lane.mine_before = true;
          } else if (lane.tap_place.first == b) {
            lane.mine_after = true;
          } else {
            lane.mine_elsewhere = true;
          }
        }
      }
    }
  }
  // The time within the frame the clock takes to go `rows` on, and the last time it is still
  // short of going `rows` on by half a row (a press then is judged short of that distance).
  const double r4 = clock.windows[4];
  const auto time_to = [&](double rows) {
    if (rows <= 0) return 0.0;
    double lo = 0, hi = clock.frame_seconds, ignored = 0;
    if (play.rows_beyond(hi, ignored) < rows) return hi;
    for (int i = 0; i < 40; ++i) {
      const double mid = (lo + hi) / 2;
      (play.rows_beyond(mid, ignored) >= rows ? hi : lo) = mid;
    }
    return hi;
  };
  const auto last_time_short_of = [&](double rows) {
    const double t = time_to(rows - 0.5);
    return std::max(0.0, t - 1e-6);
  };
  for (int lane = 1; lane <= panels; ++lane) {
    const LaneNeeds& n = needs[lane];
    const bool was_down = down_[lane] != 0;
    // A plain tap after an earlier judgement of the frame is not taken, and the press goes on
    // to the mine behind it: press only when its row is the first acted on.
    const bool safe =
        !n.mine_before && !n.mine_elsewhere && (!n.mine_after || n.tap != '1' || (any_due && n.tap_place == first_due));
    // Holding starts with a press too, and a press passes over hold cells to any mine.
    const bool no_mine = !n.mine_before && !n.mine_elsewhere && !n.mine_after;
    const bool start_hold = was_down || (no_mine && !n.hold_waits_for_row);
    // The last safe frame for the tap ahead: pressed now, unless a mine in reach comes first
    // or, for a plain tap, an earlier judgement of this frame would let the press pass it.
    const bool early = !n.tap_due && n.tap_ahead && n.mine_arrives && !n.mine_before_tap_ahead &&
                       (n.tap_ahead_letter != '1' || !any_due || n.tap_ahead_place < first_due);
    const bool tap_press = ((n.tap_due && safe) || early) && !was_down;
    const bool hold_down = n.hold && start_hold;
    if (tap_press || (hold_down && !was_down)) {
      // On the tap, but never so late that a mine of the lane comes into reach.
      double seconds = n.tap_due ? time_to(n.tap_distance) : clock.frame_seconds;
      if (n.nearest_mine_ahead < 1e300) seconds = std::min(seconds, last_time_short_of(n.nearest_mine_ahead - r4));
      if (!tap_press) seconds = 0;
      const auto offset = static_cast<std::int64_t>(std::floor(seconds * 1e6));
      events.push_back(PanelEvent{lane, true, offset});
      // A tap is let go at once, so the lane can press again in the next frame.
      if (!hold_down) events.push_back(PanelEvent{lane, false, offset});
    } else if (was_down && !hold_down) {
      events.push_back(PanelEvent{lane, false, 0});
    }
    down_[lane] = hold_down;
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const PanelEvent& a, const PanelEvent& b) { return a.offset_micros < b.offset_micros; });
  return events;
}

}  // namespace rules
