#pragma once
// Timing lists: a chart's tempo changes, stops, delays, warps, fakes, scrolls, tick counts
// and speed changes, each read from one tag into rows whose position is in cr (192 per
// beat). A list is absent (the tag does not occur), empty (the tag has no value) or has
// rows; a chart's own list replaces the song's only when the chart has the tag at all.
#include <array>
#include <string_view>
#include <vector>

namespace chart {

// Chart positions: 192 cr to the beat, 768 to the four-beat measure.
inline constexpr double positions_per_beat = 192;
inline constexpr double positions_per_measure = 4 * positions_per_beat;

// The beat times 192, rounded to the nearest whole cr: beat 0.333 is 64.
double beat_to_cr(double beat);

enum class TimingState { absent, empty, rows };

// One entry. Every tag fills `pos` (cr) and `value` (tempo, stop seconds, delay seconds,
// warp beats, fake beats, scroll factor, ticks per beat, or the speed ratio); speed changes
// also fill `length` and `unit` (0 beats, 1 seconds), in the units the file uses.
struct TimingRow {
  double pos = 0;
  double value = 0;
  double length = 0;
  double unit = 0;
};

struct TimingList {
  TimingState state = TimingState::absent;
  std::vector<TimingRow> rows;  // in file order; not sorted, not merged

  bool absent() const { return state == TimingState::absent; }
};

enum class TimingTag { BPMS, STOPS, DELAYS, WARPS, FAKES, SCROLLS, TICKCOUNTS, SPEEDS };
inline constexpr std::array<TimingTag, 8> timing_tags = {TimingTag::BPMS,       TimingTag::STOPS, TimingTag::DELAYS,
                                                         TimingTag::WARPS,      TimingTag::FAKES, TimingTag::SCROLLS,
                                                         TimingTag::TICKCOUNTS, TimingTag::SPEEDS};
std::string_view tag_name(TimingTag tag);

// The tag's list from the text (a whole file or one chart section). Entries are separated
// by line ends and commas alike, and blank entries are skipped, so a value without any
// entry is the empty state; "beat=value", or "beat=ratio=length=unit" for speeds. An entry
// without "=" is at position 0 and its value is the entry's number.
TimingList get_effect(TimingTag tag, std::string_view text);

// The eight lists of a chart or of a song (bpms, stops, ... or a_bpms_b, ...).
struct TimingLists {
  TimingList bpms, stops, delays, warps, fakes, scrolls, ticks, speeds;

  TimingList& operator[](TimingTag tag);
  const TimingList& operator[](TimingTag tag) const;
};

// Song-level lists, searched over the whole file: a tag missing from the header is taken
// from the first chart section that has it.
TimingLists song_timing(std::string_view file_text);

// The chart section's own lists, each absent one replaced by the song's. Tempo rows of 0
// or below are dropped from bpms: the game plays no such tempo.
TimingLists chart_timing(std::string_view section, const TimingLists& song);

// The section's OFFSET when it has one, else the file's first OFFSET, else 0.
double chart_offset(std::string_view file_text, std::string_view section);

// Ticks per beat at the start of play: the first row of ticks, or 4 without one.
double first_tick_count(const TimingList& ticks);

}  // namespace chart
