#include "chart/timing_list.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "chart/ssc_reader.hpp"
#include "chart/text_conventions.hpp"
#include "engine/core/ini.hpp"

namespace chart {
namespace {

// Cuts the text before the next "=" off the front of `rest` and returns it; without an
// "=" the whole rest is the field.
std::string_view take_field(std::string_view& rest) {
  const std::size_t equals = rest.find('=');
  const std::string_view field = rest.substr(0, equals);
  rest = equals == std::string_view::npos ? std::string_view() : rest.substr(equals + 1);
  return field;
}

TimingRow read_entry(TimingTag tag, std::string_view entry) {
  TimingRow row;
  if (entry.find('=') == std::string_view::npos) {
    row.value = engine::leading_number(entry);
    return row;
  }
  std::string_view rest = entry;
  row.pos = beat_to_cr(engine::leading_number(take_field(rest)));
  if (tag != TimingTag::SPEEDS) {
    row.value = engine::leading_number(rest);
    return row;
  }
  row.value = engine::leading_number(take_field(rest));
  row.length = engine::leading_number(take_field(rest));
  row.unit = engine::leading_number(rest);
  return row;
}

// Tag names and the lists they fill, in the order of TimingTag.
struct TagEntry {
  std::string_view name;
  TimingList TimingLists::*list;
};
constexpr TagEntry tag_table[] = {
    {"BPMS", &TimingLists::bpms},        {"STOPS", &TimingLists::stops},   {"DELAYS", &TimingLists::delays},
    {"WARPS", &TimingLists::warps},      {"FAKES", &TimingLists::fakes},   {"SCROLLS", &TimingLists::scrolls},
    {"TICKCOUNTS", &TimingLists::ticks}, {"SPEEDS", &TimingLists::speeds},
};

}  // namespace

double beat_to_cr(double beat) { return std::round(beat * positions_per_beat); }

std::string_view tag_name(TimingTag tag) { return tag_table[static_cast<int>(tag)].name; }

TimingList get_effect(TimingTag tag, std::string_view text) {
  TimingList list;
  const auto value = tag_value(text, tag_name(tag));
  if (!value) return list;
  // Files write one entry a line (",4.000=300.000") or several on one line
  // ("16=2,18=2,20=2"): line ends and commas both end an entry, and blank entries (a blank
  // line, a trailing comma) are none.
  list.state = TimingState::empty;
  std::size_t start = 0;
  while (start <= value->size()) {
    const std::size_t end = std::min(value->find_first_of(",\n", start), value->size());
    const std::string_view entry = value->substr(start, end - start);
    if (entry.find_first_not_of(" \t\r") != std::string_view::npos) {
      list.state = TimingState::rows;
      list.rows.push_back(read_entry(tag, entry));
    }
    start = end + 1;
  }
  return list;
}

TimingList& TimingLists::operator[](TimingTag tag) { return this->*tag_table[static_cast<int>(tag)].list; }

const TimingList& TimingLists::operator[](TimingTag tag) const { return const_cast<TimingLists&>(*this)[tag]; }

TimingLists song_timing(std::string_view file_text) {
  TimingLists song;
  for (TimingTag tag : timing_tags) song[tag] = get_effect(tag, file_text);
  return song;
}

TimingLists chart_timing(std::string_view section, const TimingLists& song) {
  TimingLists lists;
  for (TimingTag tag : timing_tags) {
    lists[tag] = get_effect(tag, section);
    if (lists[tag].absent()) lists[tag] = song[tag];
  }
  // A tempo of 0 would stop the row clock for good and a negative one run it backwards.
  auto& bpms = lists.bpms.rows;
  bpms.erase(std::remove_if(bpms.begin(), bpms.end(), [](const TimingRow& row) { return !(row.value > 0); }),
             bpms.end());
  return lists;
}

double chart_offset(std::string_view file_text, std::string_view section) {
  if (auto own = tag_value(section, "OFFSET")) return engine::leading_number(*own);
  if (auto song = tag_value(file_text, "OFFSET")) return engine::leading_number(*song);
  return 0;
}

double first_tick_count(const TimingList& ticks) { return ticks.rows.empty() ? 4 : ticks.rows.front().value; }

}  // namespace chart
