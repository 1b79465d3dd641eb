#pragma once
// What the game takes from an .ssc file besides timing and notes: the descriptive fields,
// the display BPM, the preview window, the music path, and for every "pump-single" and
// "pump-double" chart its meter and its locator, the "start,length" text (in characters,
// start from 1) that finds the chart's section in the file again.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace chart {

// Locators of the sections, one per "#NOTEDATA:" in file order; the last has "X" for its
// length ("600,350", "950,X"). Empty when the file has no section.
std::vector<std::string> chart_locators(std::string_view text);

// The section a locator names: from its "#NOTEDATA:" up to the next section's tag, or to
// the end of the text for "X". A locator that reaches past the text is cut at its end.
std::string_view chart_section(std::string_view text, std::string_view locator);

inline constexpr std::string_view steps_type_single = "pump-single";
inline constexpr std::string_view steps_type_double = "pump-double";

struct SongHeader {
  std::string title, artist, genre, credit, category;  // "notfound" when absent
  double bpm = 0;                                      // display BPM
  // The pictures are made by the song library, which owns the cache folder: `banner_file`
  // is the BANNER value as read ("notfound" when absent); the two paths stay "undefined"
  // until the library fills them.
  std::string banner_file;
  std::string banner = "undefined", background = "undefined";
  std::string music;  // song folder + "/" + MUSIC value
  double sample_start = 0, sample_length = 0;
  std::vector<double> single_meters, double_meters;           // meters of single / double chart k
  std::vector<std::string> single_locators, double_locators;  // their locators
  // Charts of steps types the game does not play: each type with its count, in file order.
  std::vector<std::pair<std::string, std::size_t>> other_charts;
  std::string digest;
};

// The folder that holds the .ssc file, as the path spells it ("." when it names none).
std::string song_folder(std::string_view file_path);

// Reads the header and the chart list from a file text. The k-th STEPSTYPE goes with the
// k-th METER and the k-th section, counted over the whole file; a steps type without a
// section of its own (more STEPSTYPE tags than sections) gives no chart.
SongHeader read_song_header(std::string_view file_text, std::string_view file_path, std::string digest);

// The charts the game does not play, for messages: "3 dance-single charts and 1
// dance-double chart"; empty when there are none.
std::string other_charts_text(const SongHeader& song);

}  // namespace chart
