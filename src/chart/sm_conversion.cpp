/*
 * Rewrites the text of an .sm file in the .ssc layout, so that both kinds can be read the same
 * way. ssc_from_sm splits the text into the header and the #NOTES values, completes the header,
 * then writes each chart as its own #NOTEDATA section after it. The charts stay views into the
 * input text until they are written.
 */
#include "chart/sm_conversion.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "chart/ssc_reader.hpp"

namespace chart {
namespace {

constexpr std::string_view notes_tag = "#NOTES:";

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The value must not be a view into `out`, which may move its text as it grows.
void add_tag(std::string& out, std::string_view key, std::string_view value) {
  out += '#';
  out += key;
  out += ':';
  out += value;
  out += ";\r\n";
}

}  // namespace

bool is_sm_path(std::string_view path) {
  // Shorter paths would make the start of the substr below wrap around.
  if (path.size() < 3) return false;
  const std::string_view extension = path.substr(path.size() - 3);
  return extension[0] == '.' && std::tolower(static_cast<unsigned char>(extension[1])) == 's' &&
         std::tolower(static_cast<unsigned char>(extension[2])) == 'm';
}

std::string ssc_from_sm(std::string_view sm_text) {
  std::string header;
  std::vector<std::string_view> charts;
  std::size_t kept = 0;
  for (std::size_t at = sm_text.find(notes_tag); at != std::string_view::npos; at = sm_text.find(notes_tag, kept)) {
    header.append(sm_text.substr(kept, at - kept));
    const std::size_t begin = at + notes_tag.size();
    const std::size_t end = sm_text.find(';', begin);
    // A last chart without its ";" runs to the end of the text.
    charts.push_back(sm_text.substr(begin, end == std::string_view::npos ? end : end - begin));
    // Text between and after the charts goes to the header as well, so tags written there are
    // kept.
    kept = end == std::string_view::npos ? sm_text.size() : end + 1;
  }
  header.append(sm_text.substr(std::min(kept, sm_text.size())));
  // FREEZES serves as another name for STOPS, and only when the header has no STOPS of its own.
  if (!tag_value(header, "STOPS")) {
    // A copy: the value is a view into the header, which the new tag makes longer.
    if (const auto freezes = tag_value(header, "FREEZES")) add_tag(header, "STOPS", std::string(*freezes));
  }

  std::string ssc = std::move(header);
  // Keeps the first added tag from landing on the header's last line.
  if (!ssc.empty() && ssc.back() != '\n') ssc += "\r\n";
  for (std::string_view chart : charts) {
    // The values before the notes, each closed by a colon. The fifth is read only to get past it
    // and is not written.
    std::string_view fields[5];
    std::string_view rest = chart;
    bool complete = true;
    for (std::string_view& field : fields) {
      const std::size_t colon = rest.find(':');
      if (colon == std::string_view::npos) {
        complete = false;
        break;
      }
      field = trimmed(rest.substr(0, colon));
      rest = rest.substr(colon + 1);
    }
    // With fewer than five colons there is no telling where the notes begin, so the whole chart is
    // left out and the others are still converted.
    if (!complete) continue;
    add_tag(ssc, "NOTEDATA", "");
    add_tag(ssc, "STEPSTYPE", fields[0]);
    add_tag(ssc, "DESCRIPTION", fields[1]);
    add_tag(ssc, "DIFFICULTY", fields[2]);
    add_tag(ssc, "METER", fields[3]);
    ssc += "#NOTES:\r\n";
    ssc += trimmed(rest);
    ssc += "\r\n;\r\n";
  }
  return ssc;
}

std::string song_file_text(std::string stored, std::string_view path) {
  return is_sm_path(path) ? ssc_from_sm(stored) : stored;
}

}  // namespace chart
