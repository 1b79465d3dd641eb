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
void read_blocks(const chart::MeasureStream& stream, int panels) {
  check(stream.lines.size() >= 2);
  check(stream.lines[0].starts_with("scroll:") && stream.lines[1].starts_with("split:"));
  std::size_t index = 0;
  chart::BlockPlacement block;
  chart::HoldHeads heads;
  std::vector<chart::HoldSpan> holds;
  while (index < stream.lines.size()) {
    const std::size_t before = index;
    chart::read_block_markers(stream, index, block.rows_per_beat, block.scroll_factor);
    check(block.rows_per_beat > 0);
    const auto rows = chart::read_block_rows(stream, index, block, panels, heads, holds);
    check(index > before);
    block.start_position += chart::positions_per_beat * static_cast<double>(rows.size()) / block.rows_per_beat;
  }
}

void play_chart(std::string_view file, const std::string& locator, int style) {
  chart::LoadedChart loaded = chart::load_chart(file, locator, style);
  if (!loaded.refusal.empty()) return;
  const chart::AlignedStream aligned = chart::align_scrolls(std::move(loaded.raw_stream), loaded.lists.scrolls);
  check(aligned.scans <= loaded.lists.scrolls.rows.size() + 1);
  if (aligned.refusal.empty()) read_blocks(aligned.stream, loaded.panels);
}

void play_file(std::string_view file) {
  const chart::SongHeader song = chart::read_song_header(file, "fuzz/song.ssc", "");
  for (std::size_t k = 0; k < song.single_locators.size() && k < 4; ++k) play_chart(file, song.single_locators[k], 1);
  for (std::size_t k = 0; k < song.double_locators.size() && k < 4; ++k) play_chart(file, song.double_locators[k], 2);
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
  const std::string_view notes = first_line == std::string_view::npos ? "" : bytes.substr(first_line + 1);
  std::string file = "#BPMS:0=120;\r\n#NOTEDATA:;\r\n#STEPSTYPE:pump-double;\r\n#SCROLLS:";
  file.append(scrolls).append(";\r\n#NOTES:\r\n").append(notes).append(";\r\n");
  play_file(file);
  return 0;
}
