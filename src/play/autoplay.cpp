#include "play/autoplay.hpp"

#include <cmath>
#include <cstring>
#include <utility>

#include "play/holds.hpp"
#include "play/notes.hpp"

namespace play {
namespace {

bool one_of(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Where a row stands in the order the blocks judge: block by block, row by row.
using Place = std::pair<std::size_t, std::size_t>;

struct LaneNeeds {
  bool tap_due = false;  // an untaken tap is at its nearest to the receptor, or late
  char tap = '0';
  Place tap_place;
  bool mine_before = false;  // a mine in reach is judged before the tap: a press takes it first
  bool mine_after = false;   // a mine in reach is judged after the tap, in the same block
  bool mine_elsewhere = false;  // a mine in reach in another block: a press takes it too
  bool hold = false;  // a held cell is due, or a hold of the lane runs
};

}  // namespace

void AutoplayBot::begin_step() {
  PlayState& p = play();
  if (p.clock.song_ended) return;
  std::array<LaneNeeds, chart::max_panels + 1> needs{};
  const double half_frame = p.clock.rows_this_frame / 2;
  // The first row judged this frame that a press or a hold acts on: a judgement there sets
  // is_check before later plain taps are reached.
  bool any_due = false;
  Place first_due;
  std::size_t block_number = 0;
  for (TrackEntry* entry : p.clock.track) {
    if (entry == nullptr || !entry->active()) continue;
    if (auto* hold = dynamic_cast<Hold*>(entry)) {
      if (!hold->is_fake && hold->head_position <= p.clock.position + p.clock.rows_this_frame && p.clock.position <= hold->tail_position)
        needs[hold->panel + 1].hold = true;
      continue;
    }
    auto* block = static_cast<Measure*>(entry);
    const std::size_t b = block_number++;
    std::size_t first = 0, last = 0;
    block->judged_rows(first, last);
    for (std::size_t row = first; row < last; ++row) {
      const std::string& notes = block->rows[row];
      if (row_is_marked(notes) || block->row_waits_for_delay(row)) continue;
      const double y = std::round(block->row_distance(static_cast<double>(row)));
      if (y < -p.clock.windows[4] || y > p.clock.windows[4]) continue;
      const std::size_t cells = row_cells(notes, p.layout.panels);
      for (std::size_t i = 0; i < cells; ++i) {
        LaneNeeds& lane = needs[i + 1];
        const char cell = notes[i];
        const bool due_tap = one_of(cell, "1AJS") && y <= half_frame;
        const bool due_hold = one_of(cell, "2-43TU") && y <= p.clock.rows_this_frame;
        if ((due_tap || due_hold) && !any_due) {
          any_due = true;
          first_due = {b, row};
        }
        if (due_tap && !lane.tap_due) {
          lane.tap_due = true;
          lane.tap = cell;
          lane.tap_place = {b, row};
        }
        if (due_hold) lane.hold = true;
        if (one_of(cell, "MHQV")) {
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
  for (int lane = 1; lane <= p.layout.panels; ++lane) {
    const LaneNeeds& n = needs[lane];
    const bool was_down = down_[lane] != 0;
    // A plain tap after an earlier judgement of the frame is not taken, and the press goes on
    // to the mine behind it: press only when its row is the first acted on.
    const bool safe = !n.mine_before && !n.mine_elsewhere &&
                      (!n.mine_after || n.tap != '1' || (any_due && n.tap_place == first_due));
    // Holding starts with a press too, and a press passes over hold cells to any mine.
    const bool no_mine = !n.mine_before && !n.mine_elsewhere && !n.mine_after;
    const bool down = (n.hold && (was_down || no_mine)) || (n.tap_due && safe && !was_down);
    p.lanes.held[lane] = down ? 1 : 0;
    p.lanes.pressed[lane] = down && !was_down ? 1 : 0;
    p.lanes.released[lane] = !down && was_down ? 1 : 0;
    down_[lane] = down ? 1 : 0;
  }
}

}  // namespace play
