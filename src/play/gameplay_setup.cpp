#include "play/gameplay_setup.hpp"

#include "chart/note_letters.hpp"
#include "chart/ssc_reader.hpp"
#include "library/noteskins.hpp"
#include "play/holds.hpp"
#include "play/notes.hpp"
#include "game/game.hpp"

namespace play {
namespace {

bool inside_entry(const chart::TimingList& list, double p) {
  for (const chart::TimingRow& entry : list.rows) {
    // Row positions are sums of 192 / split steps and carry rounding error.
    if (entry.pos - chart::same_position <= p && p <= entry.pos + 192 * entry.value + chart::same_position)
      return true;
  }
  return false;
}

double marker_value(const chart::MeasureStream& stream, std::size_t line, double fallback) {
  return line < stream.lines.size() ? chart::get_block_value(stream.lines[line]) : fallback;
}

}  // namespace

double user_speed(double cmd_speed) { return 0.703125 * (1 + 0.25 * (cmd_speed + 1)); }

void mark_unjudged_rows(Measure& block, const chart::TimingLists& lists) {
  for (std::size_t i = 0; i < block.a_notes.size(); ++i) {
    if (inside_entry(lists.a_fakes, block.row_position(i))) block.a_notes[i].push_back('*');
  }
  for (std::size_t i = 0; i < block.a_notes.size(); ++i) {
    if (inside_entry(lists.a_warps, block.row_position(i))) block.a_notes[i].push_back('*');
  }
}

void set_up_play(game::Game& game, engine::Screen& room) {
  PlayState& p = game.play;
  p.clock.row = 0;
  p.clock.scroll_position = 0;
  p.clock.block_scroll_start = p.clock.block_start_row = p.clock.block_scroll_speed = p.clock.block_scroll_span = 0;
  p.clock.stream_cursor = 0;
  p.clock.windows.fill(0);
  p.clock.track.clear();

  const bool double_play = game.selection.style == game::Style::double_play;
  p.layout.portrait = !double_play && game.options.portrait;
  p.layout.steps_type = double_play ? "pump-double" : "pump-single";
  p.layout.first_lane_x = double_play ? 190 : (p.layout.portrait ? 143 : 353);
  p.layout.panels = double_play ? chart::panels_double : chart::panels_single;
  p.layout.width = p.layout.portrait ? 540 : 960;
  p.layout.height = p.layout.portrait ? 960 : 540;

  library::choose_noteskin(game, p.layout.steps_type);

  const chart::MeasureStream& stream = p.chart.stream;
  double split = marker_value(stream, 1, 1);
  double scroll = marker_value(stream, 0, 1);
  p.clock.bpm = p.chart.lists.a_bpms.rows.empty() ? 0 : p.chart.lists.a_bpms.rows.front().value;

  chart::HoldHeads heads;
  std::vector<chart::HoldSpan> spans;
  double P = 0, S = 0;
  while (p.clock.stream_cursor < stream.lines.size()) {
    const std::size_t start = p.clock.stream_cursor;
    auto& block = room.create<Measure>();
    block.ide = static_cast<int>(p.clock.track.size());
    block.set_layer(-10 - block.ide);  // a block that starts later is drawn under the earlier ones
    p.clock.track.push_back(&block);
    block.pos_ini = P;
    chart::get_pm_block_changes(stream, p.clock.stream_cursor, split, scroll);
    block.split = split;
    block.scroll = scroll;
    block.scroll_ini = S;
    spans.clear();
    block.a_notes = chart::get_pm_notes(stream, p.clock.stream_cursor, chart::BlockPlacement{P, split, scroll, S}, p.layout.panels,
                                        heads, spans);
    for (const chart::HoldSpan& span : spans) {
      auto& hold = room.create<Hold>();
      hold.j = span.j;
      hold.pos_ini = span.pos_ini;
      hold.pos_fin = span.pos_fin;
      hold.scroll_ini = span.scroll_ini;
      hold.scroll_fin = span.scroll_fin;
      hold.appareance = span.appareance;
      hold.fake = span.fake;
      hold.ide = static_cast<int>(p.clock.track.size());
      hold.set_layer(-5);  // holds lie over the notes
      p.clock.track.push_back(&hold);
    }
    for (std::string& row : block.a_notes) chart::clean_appareance_notes(row);
    mark_unjudged_rows(block, p.chart.lists);
    const double rows = static_cast<double>(block.a_notes.size());
    P += 192 * rows / split;
    block.scroll_fin = S + 192 * scroll * rows / split;
    S = block.scroll_fin;
    // A line that is neither a marker nor a row would stop the reading: pass over it.
    if (p.clock.stream_cursor == start) ++p.clock.stream_cursor;
  }
  p.clock.note_speed = user_speed(game.options.note_speed);
  p.clock.scroll_speed = p.clock.note_speed;
}

}  // namespace play
