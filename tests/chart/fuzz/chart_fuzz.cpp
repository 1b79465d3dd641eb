// Fuzz target for the chart reader and the stream builder: any bytes, read as a chart file
// and as the notes of a chart, must give a result without a crash, a hang or a stream the
// play setup cannot read to its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "chart/chart_loading.hpp"
#include "chart/scroll_alignment.hpp"
#include "chart/sm_conversion.hpp"
#include "chart/song_header.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Reads the final stream block by block as the play setup does; every block must move the
// cursor on, or the setup would never end.
void read_blocks(const chart::MeasureStream& stream, int nmode) {
  check(stream.lines.size() >= 2);
  check(stream.lines[0].starts_with("scroll:") && stream.lines[1].starts_with("split:"));
  std::size_t index = 0;
  chart::BlockPlacement block;
  chart::HoldHeads heads;
  std::vector<chart::HoldSpan> holds;
  while (index < stream.lines.size()) {
    const std::size_t before = index;
    chart::get_pm_block_changes(stream, index, block.split, block.scroll);
    check(block.split > 0);
    const auto rows = chart::get_pm_notes(stream, index, block, nmode, heads, holds);
    check(index > before);
    block.pos_ini += chart::cr_per_beat * static_cast<double>(rows.size()) / block.split;
  }
}

void play_chart(std::string_view file, const std::string& locator, int select_type) {
  chart::LoadedChart loaded = chart::load_chart(file, locator, select_type);
  if (!loaded.refusal.empty()) return;
  const chart::AlignedStream aligned =
      chart::align_scrolls(std::move(loaded.a_steps_file_2), loaded.lists.a_scrolls);
  check(aligned.scans <= loaded.lists.a_scrolls.rows.size() + 1);
  if (aligned.refusal.empty()) read_blocks(aligned.a_steps_file, loaded.nmode);
}

void play_file(std::string_view file) {
  const chart::SongHeader song = chart::read_song_header(file, "fuzz/song.ssc", "");
  for (std::size_t k = 0; k < song.schartpos.size() && k < 4; ++k)
    play_chart(file, song.schartpos[k], 1);
  for (std::size_t k = 0; k < song.dchartpos.size() && k < 4; ++k)
    play_chart(file, song.dchartpos[k], 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  play_file(bytes);
  play_file(chart::ssc_from_sm(bytes));  // the same bytes as an older .sm file
  // The same bytes as the notes of a chart whose scroll changes come from the first line,
  // so the stream builder and the aligner see them without the fuzzer finding the tags.
  const std::size_t first_line = bytes.find('\n');
  const std::string_view scrolls = bytes.substr(0, first_line);
  const std::string_view notes =
      first_line == std::string_view::npos ? "" : bytes.substr(first_line + 1);
  std::string file = "#BPMS:0=120;\r\n#NOTEDATA:;\r\n#STEPSTYPE:pump-double;\r\n#SCROLLS:";
  file.append(scrolls).append(";\r\n#NOTES:\r\n").append(notes).append(";\r\n");
  play_file(file);
  return 0;
}
