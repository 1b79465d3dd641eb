#pragma once
// Songs in the older .sm format: song-level timing in the header and one "#NOTES:" tag per
// chart, whose value is five fields and the notes ("pump-single: author: Hard: 12: radar:
// rows"). The game reads them in the .ssc form, made in memory: the file's own tags stay as
// they are and every chart becomes a "#NOTEDATA:" section. The song's digest stays that of
// the file as stored.
#include <string>
#include <string_view>

namespace chart {

// True for a path whose extension is ".sm" (in any case).
bool is_sm_path(std::string_view path);

// The .ssc form of an .sm text: the text with its "#NOTES:" tags cut out (an old "FREEZES"
// tag read as "STOPS" when there is none), then one section per chart with its steps type,
// description, difficulty, meter and notes. A "#NOTES:" value with fewer than six fields
// is no chart.
std::string ssc_from_sm(std::string_view sm_text);

// The text the chart reader reads for a song file: the bytes as stored, converted when the
// path names an .sm file.
std::string song_file_text(std::string stored, std::string_view path);

}  // namespace chart
