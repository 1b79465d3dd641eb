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
  p.current_row = 0;
  p.cr_scroll = 0;
  p.scr_ini = p.pos_ini_block = p.spd_scroll = p.distancia = 0;
  p.index = 0;
  p.rango.fill(0);
  p.a_ins.clear();
  p.n_ins = 0;
  p.measure = 192;

  const bool double_play = game.selection.style == game::Style::double_play;
  p.portrait = !double_play && game.options.portrait;
  p.mode = double_play ? "pump-double" : "pump-single";
  p.xx = double_play ? 190 : (p.portrait ? 143 : 353);
  p.nmode = double_play ? chart::panels_double : chart::panels_single;
  p.checkmode = std::string(static_cast<std::size_t>(p.nmode), '0');
  p.width = p.portrait ? 540 : 960;
  p.height = p.portrait ? 960 : 540;

  library::choose_noteskin(game, p.mode);

  const chart::MeasureStream& stream = p.a_steps_file;
  double split = marker_value(stream, 1, 1);
  double scroll = marker_value(stream, 0, 1);
  p.BPM = p.lists.a_bpms.rows.empty() ? 0 : p.lists.a_bpms.rows.front().value;

  chart::HoldHeads heads;
  std::vector<chart::HoldSpan> spans;
  double P = 0, S = 0;
  while (p.index < stream.lines.size()) {
    const std::size_t start = p.index;
    auto& block = room.create<Measure>();
    block.ide = static_cast<int>(p.a_ins.size());
    block.set_layer(-10 - block.ide);  // a block that starts later is drawn under the earlier ones
    p.a_ins.push_back(&block);
    ++p.n_ins;
    block.pos_ini = P;
    chart::get_pm_block_changes(stream, p.index, split, scroll);
    block.split = split;
    block.scroll = scroll;
    block.scroll_ini = S;
    spans.clear();
    block.a_notes = chart::get_pm_notes(stream, p.index, chart::BlockPlacement{P, split, scroll, S}, p.nmode,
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
      hold.ide = static_cast<int>(p.a_ins.size());
      hold.set_layer(-5);  // holds lie over the notes
      p.a_ins.push_back(&hold);
      ++p.n_ins;
    }
    for (std::string& row : block.a_notes) chart::clean_appareance_notes(row);
    mark_unjudged_rows(block, p.lists);
    const double rows = static_cast<double>(block.a_notes.size());
    P += 192 * rows / split;
    block.scroll_fin = S + 192 * scroll * rows / split;
    S = block.scroll_fin;
    // A line that is neither a marker nor a row would stop the reading: pass over it.
    if (p.index == start) ++p.index;
  }
  p.user_spd = user_speed(game.options.note_speed);
  p.ssc_spd = p.user_spd;
}

}  // namespace play
