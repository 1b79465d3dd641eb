#include "play/gameplay_setup.hpp"

#include "chart/note_letters.hpp"
#include "chart/ssc_reader.hpp"
#include "game/game.hpp"
#include "library/noteskins.hpp"
#include "play/holds.hpp"
#include "play/notes.hpp"

namespace play {
namespace {

bool inside_entry(const chart::TimingList& list, double p) {
  for (const chart::TimingRow& entry : list.rows) {
    // Row positions are sums of 192 / split steps and carry rounding error.
    if (entry.pos - chart::same_position <= p &&
        p <= entry.pos + chart::positions_per_beat * entry.value + chart::same_position)
      return true;
  }
  return false;
}

double marker_value(const chart::MeasureStream& stream, std::size_t line, double fallback) {
  return line < stream.lines.size() ? chart::marker_value(stream.lines[line]) : fallback;
}

}  // namespace

double note_speed_for_option(double speed_option) { return 0.703125 * (1 + 0.25 * (speed_option + 1)); }

void mark_unjudged_rows(Measure& block, const chart::TimingLists& lists) {
  for (std::size_t i = 0; i < block.rows.size(); ++i) {
    if (inside_entry(lists.fakes, block.row_position(i))) block.rows[i].push_back('*');
  }
  for (std::size_t i = 0; i < block.rows.size(); ++i) {
    if (inside_entry(lists.warps, block.row_position(i))) block.rows[i].push_back('*');
  }
}

void set_up_play(game::Game& game, engine::Screen& room) {
  PlayState& p = game.play;
  p.clock.position = 0;
  p.clock.scroll_position = 0;
  p.clock.block_scroll_start = p.clock.block_start_row = p.clock.block_scroll_speed = p.clock.block_scroll_span = 0;
  p.clock.stream_cursor = 0;
  p.clock.windows.fill(0);
  p.clock.track.clear();

  const bool double_play = game.selection.style == game::Style::double_play;
  p.layout.portrait = game::portrait_play(game);
  p.layout.steps_type = double_play ? "pump-double" : "pump-single";
  p.layout.first_lane_x = double_play ? 190 : (p.layout.portrait ? 143 : 353);
  p.layout.panels = double_play ? chart::panels_double : chart::panels_single;
  p.layout.width = p.layout.portrait ? 540 : 960;
  p.layout.height = p.layout.portrait ? 960 : 540;

  library::choose_noteskin(game, p.layout.steps_type);

  const chart::MeasureStream& stream = p.chart.stream;
  double split = marker_value(stream, 1, 1);
  double scroll = marker_value(stream, 0, 1);
  p.clock.bpm = p.chart.lists.bpms.rows.empty() ? 0 : p.chart.lists.bpms.rows.front().value;

  chart::HoldHeads heads;
  std::vector<chart::HoldSpan> spans;
  double P = 0, S = 0;
  while (p.clock.stream_cursor < stream.lines.size()) {
    const std::size_t start = p.clock.stream_cursor;
    auto& block = room.create<Measure>();
    block.track_index = static_cast<int>(p.clock.track.size());
    block.set_layer(-10 - block.track_index);  // a block that starts later is drawn under the earlier ones
    p.clock.track.push_back(&block);
    block.start_position = P;
    chart::read_block_markers(stream, p.clock.stream_cursor, split, scroll);
    block.rows_per_beat = split;
    block.scroll_factor = scroll;
    block.scroll_start = S;
    spans.clear();
    block.rows = chart::read_block_rows(stream, p.clock.stream_cursor, chart::BlockPlacement{P, split, scroll, S},
                                        p.layout.panels, heads, spans);
    for (const chart::HoldSpan& span : spans) {
      auto& hold = room.create<Hold>();
      hold.panel = span.panel;
      hold.head_position = span.head_position;
      hold.tail_position = span.tail_position;
      hold.scroll_start = span.scroll_start;
      hold.scroll_end = span.scroll_end;
      hold.appearance_name = span.appearance;
      hold.is_fake = span.fake == 1;
      hold.track_index = static_cast<int>(p.clock.track.size());
      hold.set_layer(-5);  // holds lie over the notes
      p.clock.track.push_back(&hold);
    }
    for (std::string& row : block.rows) chart::clear_appearance_letters(row);
    mark_unjudged_rows(block, p.chart.lists);
    const double rows = static_cast<double>(block.rows.size());
    P += chart::positions_per_beat * rows / split;
    block.scroll_end = S + chart::positions_per_beat * scroll * rows / split;
    S = block.scroll_end;
    // A line that is neither a marker nor a row would stop the reading: pass over it.
    if (p.clock.stream_cursor == start) ++p.clock.stream_cursor;
  }
  p.clock.note_speed = note_speed_for_option(game.options.note_speed);
  p.clock.scroll_speed = p.clock.note_speed;
}

}  // namespace play
