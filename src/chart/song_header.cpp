/*
 * Reads the descriptive part of a song file into a SongHeader and keeps track of where each
 * chart's section lies. read_song_header scans the whole text through the tag lookups of the
 * reader, then pairs steps types, meters and locators by their index in the file. A locator counts
 * characters, not bytes, so chart_locators and chart_section have to work on the same text: one
 * cut from the stored bytes of an .sm file would not fit its converted form.
 */
#include "chart/song_header.hpp"

#include <algorithm>

#include "chart/ssc_reader.hpp"
#include "chart/text_conventions.hpp"
#include "chart/timing_list.hpp"
#include "engine/core/utf8.hpp"
#include "engine/core/ini.hpp"

namespace chart {
namespace {

constexpr std::string_view section_tag = "#NOTEDATA:";

std::string text_or_notfound(std::string_view text, std::string_view key) {
  return std::string(tag_value(text, key).value_or(notfound));
}

double number_or_zero(std::string_view text, std::string_view key) {
  return engine::leading_number(tag_value(text, key).value_or(""));
}

}  // namespace

// With tags whose "#" are characters 600 and 950, the result is "600,350" and "950,X".
std::vector<std::string> chart_locators(std::string_view text) {
  // Character positions (from 1) of each tag's "#", counted in one pass over the text.
  std::vector<std::size_t> starts;
  std::size_t counted_bytes = 0, chars_before = 0;
  for (std::size_t at = text.find(section_tag); at != std::string_view::npos; at = text.find(section_tag, at + 1)) {
    // Counts the stretch since the previous tag and adds it to the running total, so no part of
    // the text is counted twice however many sections there are.
    chars_before += engine::count_chars(text.substr(counted_bytes, at - counted_bytes));
    counted_bytes = at;
    starts.push_back(chars_before + 1);
  }
  std::vector<std::string> locators;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    std::string locator = std::to_string(starts[k]) + ",";
    // The distance to the next tag is the length, so a section includes all text between the two
    // tags.
    locator += k + 1 < starts.size() ? std::to_string(starts[k + 1] - starts[k]) : "X";
    locators.push_back(std::move(locator));
  }
  return locators;
}

// For "600,350" this skips 599 characters, then keeps 350 characters from there. Both numbers are
// turned into byte offsets before the view is cut, so a multi-byte character is not split.
std::string_view chart_section(std::string_view text, std::string_view locator) {
  const std::size_t comma = locator.find(',');
  const double start = engine::leading_number(locator.substr(0, comma));
  // A locator without a comma has an empty length, which ends in an empty section below.
  const std::string_view length_field =
      comma == std::string_view::npos ? std::string_view() : locator.substr(comma + 1);
  // Counts are capped at the text's size (a text never has more characters than bytes),
  // so a locator from elsewhere cannot overflow them.
  const auto chars = [&](double count) {
    return count < static_cast<double>(text.size()) ? static_cast<std::size_t>(count) : text.size();
  };
  // The start counts from 1 while the offset counts skipped characters, hence the minus one; a
  // start of 1 or less means the beginning of the text.
  const std::size_t begin = start > 1 ? engine::byte_offset_of_char(text, chars(start - 1)) : 0;
  const std::string_view section = text.substr(begin);
  if (length_field == "X") return section;
  const double length = engine::leading_number(length_field);
  // Written as a negation so that a NaN would end here as well as zero and negative lengths.
  if (!(length > 0)) return {};
  return section.substr(0, engine::byte_offset_of_char(section, chars(length)));
}

// "songs/a/b.ssc" gives "songs/a", and "/b.ssc" gives an empty text, to which the caller's "/"
// still adds up to a path from the root.
std::string song_folder(std::string_view file_path) {
  const std::size_t slash = file_path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return std::string(file_path.substr(0, slash));
}

SongHeader read_song_header(std::string_view file_text, std::string_view file_path, std::string digest) {
  SongHeader song;
  song.digest = std::move(digest);
  song.title = text_or_notfound(file_text, "TITLE");
  song.artist = text_or_notfound(file_text, "ARTIST");
  song.genre = text_or_notfound(file_text, "GENRE");
  // A DISPLAYBPM tag decides as soon as it is there, even with no number in it; the tempo list is
  // not asked then. A range such as "120:180" is read as 120.
  if (auto display = tag_value(file_text, "DISPLAYBPM")) {
    song.bpm = engine::leading_number(*display);
  } else {
    // Neither DISPLAYBPM nor a tempo row: the display BPM is 0.
    const TimingList bpms = get_effect(TimingTag::BPMS, file_text);
    // The first row in file order, since the list is not sorted by position.
    song.bpm = bpms.rows.empty() ? 0 : bpms.rows.front().value;
  }
  song.credit = text_or_notfound(file_text, "CREDIT");
  song.banner_file = text_or_notfound(file_text, "BANNER");
  song.music = song_folder(file_path) + "/" + text_or_notfound(file_text, "MUSIC");
  song.sample_start = number_or_zero(file_text, "SAMPLESTART");
  song.sample_length = number_or_zero(file_text, "SAMPLELENGTH");
  song.category = text_or_notfound(file_text, "SONGCATEGORY");

  const auto types = tag_values(file_text, "STEPSTYPE");
  const auto meters = tag_values(file_text, "METER");
  const auto locators = chart_locators(file_text);
  // Stops at the shorter of the two lists, while a missing meter counts as 0.
  for (std::size_t k = 0; k < types.size() && k < locators.size(); ++k) {
    const double meter = k < meters.size() ? engine::leading_number(meters[k]) : 0;
    // The comparison is exact: a value with a space or a carriage return around the name goes to
    // the other charts.
    if (types[k] == steps_type_single) {
      song.single_meters.push_back(meter);
      song.single_locators.push_back(locators[k]);
    } else if (types[k] == steps_type_double) {
      song.double_meters.push_back(meter);
      song.double_locators.push_back(locators[k]);
    } else {
      auto& others = song.other_charts;
      auto type =
          std::find_if(others.begin(), others.end(), [&](const auto& other) { return other.first == types[k]; });
      // The iterator has to be taken from the insertion, as growing the vector can invalidate the
      // old one.
      if (type == others.end()) type = others.insert(others.end(), {types[k], 0});
      ++type->second;
    }
  }
  return song;
}

std::string other_charts_text(const SongHeader& song) {
  std::string text;
  for (std::size_t k = 0; k < song.other_charts.size(); ++k) {
    const auto& [type, count] = song.other_charts[k];
    // Only the last entry is joined with "and": three types read as "a, b and c", two as "a and
    // b".
    if (k > 0) text += k + 1 == song.other_charts.size() ? " and " : ", ";
    text += std::to_string(count) + " " + (type.empty() ? "untyped" : type) + (count == 1 ? " chart" : " charts");
  }
  return text;
}

}  // namespace chart
