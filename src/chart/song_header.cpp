#include "chart/song_header.hpp"

#include <algorithm>

#include "chart/ssc_reader.hpp"
#include "chart/text_conventions.hpp"
#include "chart/timing_list.hpp"
#include "chart/utf8.hpp"
#include "engine/core/ini.hpp"

namespace chart {
namespace {

constexpr std::string_view section_tag = "#NOTEDATA:";

std::string text_or_notfound(std::string_view text, std::string_view key) {
  return std::string(get_key_value(text, key).value_or(notfound));
}

double number_or_zero(std::string_view text, std::string_view key) {
  return engine::leading_number(get_key_value(text, key).value_or(""));
}

}  // namespace

std::vector<std::string> get_chart_pos(std::string_view text) {
  // Character positions (from 1) of each tag's "#", counted in one pass over the text.
  std::vector<std::size_t> starts;
  std::size_t counted_bytes = 0, chars_before = 0;
  for (std::size_t at = text.find(section_tag); at != std::string_view::npos;
       at = text.find(section_tag, at + 1)) {
    chars_before += count_chars(text.substr(counted_bytes, at - counted_bytes));
    counted_bytes = at;
    starts.push_back(chars_before + 1);
  }
  std::vector<std::string> locators;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    std::string locator = std::to_string(starts[k]) + ",";
    locator += k + 1 < starts.size() ? std::to_string(starts[k + 1] - starts[k]) : "X";
    locators.push_back(std::move(locator));
  }
  return locators;
}

std::string_view get_chart_info(std::string_view text, std::string_view locator) {
  const std::size_t comma = locator.find(',');
  const double start = engine::leading_number(locator.substr(0, comma));
  const std::string_view length_field =
      comma == std::string_view::npos ? std::string_view() : locator.substr(comma + 1);
  // Counts are capped at the text's size (a text never has more characters than bytes),
  // so a locator from elsewhere cannot overflow them.
  const auto chars = [&](double count) {
    return count < static_cast<double>(text.size()) ? static_cast<std::size_t>(count) : text.size();
  };
  const std::size_t begin = start > 1 ? byte_offset_of_char(text, chars(start - 1)) : 0;
  const std::string_view section = text.substr(begin);
  if (length_field == "X") return section;
  const double length = engine::leading_number(length_field);
  if (!(length > 0)) return {};
  return section.substr(0, byte_offset_of_char(section, chars(length)));
}

std::string song_folder(std::string_view ssc_path) {
  const std::size_t slash = ssc_path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return std::string(ssc_path.substr(0, slash));
}

SongHeader read_song_header(std::string_view ssc_file, std::string_view ssc_path,
                            std::string ssc_md5) {
  SongHeader song;
  song.ssc_md5 = std::move(ssc_md5);
  song.title = text_or_notfound(ssc_file, "TITLE");
  song.artist = text_or_notfound(ssc_file, "ARTIST");
  song.genre = text_or_notfound(ssc_file, "GENRE");
  if (auto display = get_key_value(ssc_file, "DISPLAYBPM")) {
    song.bpm = engine::leading_number(*display);
  } else {
    // Neither DISPLAYBPM nor a tempo row: the display BPM is 0.
    const TimingList bpms = get_effect(TimingTag::BPMS, ssc_file);
    song.bpm = bpms.rows.empty() ? 0 : bpms.rows.front().value;
  }
  song.credit = text_or_notfound(ssc_file, "CREDIT");
  song.banner_file = text_or_notfound(ssc_file, "BANNER");
  song.music = song_folder(ssc_path) + "/" + text_or_notfound(ssc_file, "MUSIC");
  song.samplestart = number_or_zero(ssc_file, "SAMPLESTART");
  song.samplelength = number_or_zero(ssc_file, "SAMPLELENGTH");
  song.category = text_or_notfound(ssc_file, "SONGCATEGORY");

  const auto types = get_key_values(ssc_file, "STEPSTYPE");
  const auto meters = get_key_values(ssc_file, "METER");
  const auto locators = get_chart_pos(ssc_file);
  for (std::size_t k = 0; k < types.size() && k < locators.size(); ++k) {
    const double meter = k < meters.size() ? engine::leading_number(meters[k]) : 0;
    if (types[k] == steps_type_single) {
      song.chart_s.push_back(meter);
      song.schartpos.push_back(locators[k]);
    } else if (types[k] == steps_type_double) {
      song.chart_d.push_back(meter);
      song.dchartpos.push_back(locators[k]);
    } else {
      auto& others = song.other_charts;
      auto type = std::find_if(others.begin(), others.end(),
                               [&](const auto& other) { return other.first == types[k]; });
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
    if (k > 0) text += k + 1 == song.other_charts.size() ? " and " : ", ";
    text += std::to_string(count) + " " + (type.empty() ? "untyped" : type) +
            (count == 1 ? " chart" : " charts");
  }
  return text;
}

}  // namespace chart
