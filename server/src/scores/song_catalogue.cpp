/*
 * Builds the song catalogue from the packs' zip archives: each gives a song file and a banner, and
 * each chart of the song is summarised by its notes, length and identity. A pack whose archive
 * cannot be used adds a line to the problems and the loop goes on, so the catalogue may hold fewer
 * songs than there are packs. The same summary also serves a single stored song file without an
 * archive, but there the levels come straight from the header.
 */
#include "scores/song_catalogue.hpp"

#include <zip.h>

#include <algorithm>
#include <memory>

#include "chart/chart_identity.hpp"
#include "chart/chart_loading.hpp"
#include "chart/note_letters.hpp"
#include "chart/sm_conversion.hpp"
#include "chart/song_table.hpp"
#include "chart/text_conventions.hpp"
#include "engine/core/md5.hpp"

namespace pellomira::server {
namespace {

// Far above any chart or banner of ours; a pack announcing more is not read.
constexpr zip_uint64_t max_entry_bytes = 16 << 20;

struct ArchiveCloser {
  // Closes without writing anything back. unique_ptr does not call it for a null archive, so a
  // failed open needs no special care.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

// The bytes of the archive's entry whose name ends with `suffix`; empty when there is none.
std::string entry_ending_with(zip_t* archive, std::string_view suffix, std::string& problem) {
  // The first match in archive order wins. An empty result with `problem` untouched means no such
  // entry, or one of zero bytes; with `problem` set, an entry was found but could not be used.
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (!name || !std::string_view(name).ends_with(suffix)) continue;
    zip_stat_t stat;
    // stat.size means something only when its valid bit is set, so the bit is tested first. Both
    // tests come before the buffer is allocated from that size.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        stat.size > max_entry_bytes) {
      problem = std::string(name) + " is too large or has no size";
      return {};
    }
    std::string bytes(stat.size, '\0');
    zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (!entry) {
      problem = std::string("cannot read ") + name;
      return {};
    }
    zip_int64_t read = zip_fread(entry, bytes.data(), bytes.size());
    zip_fclose(entry);
    // zip_fread gives -1 on an error and may give fewer bytes than asked; comparing as signed
    // numbers catches both.
    if (read != static_cast<zip_int64_t>(bytes.size())) {
      problem = std::string("cannot read ") + name;
      return {};
    }
    return bytes;
  }
  return {};
}

// Seconds of music up to chart position `end` (cr): the tempo segments, the stops before it
// and the delays up to it, less what the warps skip.
double seconds_until(const chart::TimingLists& lists, double end) {
  // A copy, because the segments must be in order of position for each to end where the next
  // begins.
  auto tempo = lists.bpms.rows;
  std::sort(tempo.begin(), tempo.end(), [](const auto& a, const auto& b) { return a.pos < b.pos; });
  auto tempo_time = [&](double from, double to) {
    double seconds = 0;
    for (std::size_t i = 0; i < tempo.size(); ++i) {
      // The first segment counts from 0 wherever it is placed, and the last one runs on to `to`,
      // so no stretch is left without a tempo.
      double start = i == 0 ? 0 : tempo[i].pos;
      double stop = i + 1 < tempo.size() ? tempo[i + 1].pos : to;
      double a = std::max(start, from), b = std::min(stop, to);
      // At a tempo of 120 this is 384 positions a second. With 120 from 0 and 240 from 384, the
      // way to 1152 takes 384 / 384 + 768 / 768 = 2 seconds.
      if (b > a) seconds += (b - a) / (3.2 * tempo[i].value);
    }
    return seconds;
  };
  if (tempo.empty()) return 0;
  double seconds = tempo_time(0, end);
  for (const auto& stop : lists.stops.rows) {
    // A stop holds the music after the notes of its row, a delay before them; hence < here and <=
    // for the delays.
    if (stop.pos < end) seconds += stop.value;
  }
  for (const auto& delay : lists.delays.rows) {
    if (delay.pos <= end) seconds += delay.value;
  }
  for (const auto& warp : lists.warps.rows) {
    // The first sum counted the warped stretch at its tempo, so the same time is taken off again.
    // A warp that reaches past `end` is cut there, since nothing beyond was counted.
    if (warp.pos < end) seconds -= tempo_time(warp.pos, std::min(end, warp.pos + warp.value * chart::positions_per_beat));
  }
  return std::max(0.0, seconds);
}

}  // namespace

// The pointer leads into `songs`, so it must not be kept beyond a change to them; an unknown
// digest gives null.
const CatalogueSong* SongCatalogue::find(const std::string& digest) const {
  for (const auto& song : songs) {
    if (song.digest == digest) return &song;
  }
  return nullptr;
}

// One walk over the rows counts the steps and remembers the last row in use, from which the length
// follows. The level is not set here: the callers fill it in, each from its own source.
ChartSummary summarise_chart(const std::string& text, const std::string& locator, int style) {
  // Taps and real hold heads, whatever their appearance; fake notes and mines are not steps.
  constexpr std::string_view steps = "1AJS24BL";
  const chart::LoadedChart chart = chart::load_chart(text, locator, style);
  ChartSummary summary;
  summary.style = style;
  // Stays negative for a chart without any object, whose seconds then keep their default.
  double last_note = -1;
  for (std::size_t m = 0; m < chart.raw_stream.measures.size(); ++m) {
    const auto& rows = chart.raw_stream.measures[m].rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      bool any = false;
      for (int p = 0; p < chart.panels && p < static_cast<int>(rows[r].size()); ++p) {
        char cell = rows[r][p];
        if (chart::is_one_of(cell, steps)) ++summary.notes;
        // Wider than the count above: a mine, a fake note or the end of a hold also moves the end
        // of the chart. '\r' may be left over from CRLF line ends and counts as empty.
        any = any || (cell != '0' && cell != '-' && cell != '\r');
      }
      if (any) {
        // The row's share of its measure gives the fraction: row 4 of 16 in measure 2 lies at 2.25
        // measures.
        last_note = chart::positions_per_measure * (static_cast<double>(m) +
                                                    static_cast<double>(r) / static_cast<double>(rows.size()));
      }
    }
  }
  if (last_note >= 0) summary.seconds = seconds_until(chart.lists, last_note);
  summary.identity = chart::sha256_hex(chart::identity_text(chart, style));
  return summary;
}

std::vector<ChartSummary> summarise_charts(const std::string& stored, const std::string& digest) {
  const std::string path = digest + ".ssc";
  const std::string text = chart::song_file_text(stored, path);
  const chart::SongHeader header = chart::read_song_header(text, path, digest);
  std::vector<ChartSummary> charts;
  for (int style : {1, 2}) {
    const auto& meters = style == 2 ? header.double_meters : header.single_meters;
    const auto& locators = style == 2 ? header.double_locators : header.single_locators;
    for (std::size_t i = 0; i < locators.size(); ++i) {
      charts.push_back(summarise_chart(text, locators[i], style));
      // A header may list fewer meters than charts; those without one get "?".
      charts.back().level = i < meters.size() ? chart::write_number(meters[i]) : "?";
    }
  }
  return charts;
}

SongCatalogue read_song_catalogue(const std::filesystem::path& content) {
  SongCatalogue catalogue;
  for (int k = 1; k <= 7; ++k) {
    const std::string pack = "PM00" + std::to_string(k);
    const std::filesystem::path path = content / "game_data" / (pack + ".zip");
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!archive) {
      catalogue.problems.push_back(path.string() + " cannot be opened");
      continue;
    }
    std::string problem;
    // Both calls share `problem` and a success does not clear it, so an unreadable song file or
    // banner drops the pack. A banner that is simply absent leaves an empty string and the song is
    // kept.
    std::string stored = entry_ending_with(archive.get(), ".ssc", problem);
    std::string banner = entry_ending_with(archive.get(), ".png", problem);
    if (stored.empty() || !problem.empty()) {
      catalogue.problems.push_back(path.string() + ": " + (problem.empty() ? "it holds no .ssc file" : problem));
      continue;
    }
    const std::string file_path = pack + "/song.ssc";
    const std::string text = chart::song_file_text(stored, file_path);
    // The digest is taken over the bytes as stored in the archive, not over the text made from
    // them.
    const chart::SongHeader header = chart::read_song_header(text, file_path, engine::md5_hex(stored));
    chart::SongTable table;
    table.add_song(header, file_path);
    const chart::Levels levels = chart::shown_levels(table, 0);

    // The banner is moved out here, so nothing below may read it.
    CatalogueSong song{pack,       header.digest,     header.title, header.artist, header.credit,
                       header.bpm, std::move(banner), {},           stored};
    for (std::size_t i = 0; i < header.single_locators.size(); ++i) {
      song.charts.push_back(summarise_chart(text, header.single_locators[i], 1));
      // at() throws if there are fewer levels than charts, so the two lists must match in length
      // and order.
      song.charts.back().level = levels.single_levels.at(i);
    }
    for (std::size_t i = 0; i < header.double_locators.size(); ++i) {
      song.charts.push_back(summarise_chart(text, header.double_locators[i], 2));
      song.charts.back().level = levels.double_levels.at(i);
    }
    catalogue.songs.push_back(std::move(song));
  }
  return catalogue;
}

}  // namespace pellomira::server
