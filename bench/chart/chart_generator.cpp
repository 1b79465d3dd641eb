/*
 * Builds .ssc and .sm song files as strings from a seed, without touching the disk. Each generator
 * seeds one random engine, writes the header and timing tags, then appends charts whose rows come
 * from a NoteWriter sharing that engine. The text therefore depends on the order of the draws:
 * adding, removing or moving one changes what follows it for the same seed. The shaped songs then
 * alter single cells of finished measures, while the heavy chart instead works out its scroll
 * changes before it writes a row.
 */
#include "chart_generator.hpp"

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string_view>
#include <vector>

namespace chart::bench {
namespace {

std::string beat(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

// A list tag with one entry per line, the second and later entries after a ",".
std::string list_tag(std::string_view tag, const std::vector<std::string>& entries) {
  // One entry gives "#TAG:a", a line end and ";", while an empty list closes on the tag's own line
  // as "#TAG:;".
  std::string text = "#" + std::string(tag) + ":";
  for (std::size_t k = 0; k < entries.size(); ++k) text += (k ? "\r\n," : "") + entries[k];
  return text + (entries.empty() ? ";\r\n" : "\r\n;\r\n");
}

// Writes rows of random notes for one chart and remembers which panels are held between calls. Use
// one writer for the whole chart: a new one for each measure would forget open holds and never
// write their tails.
class NoteWriter {
 public:
  NoteWriter(std::mt19937& random, int panels) : random_(random), held_(panels, false) {}

  // One measure of `rows` rows: taps, holds that may run into later measures, mines.
  void measure(std::string& out, int rows, double density) {
    std::uniform_real_distribution<double> chance(0, 1);
    for (int r = 0; r < rows; ++r) {
      for (std::size_t p = 0; p < held_.size(); ++p) {
        char c = '0';
        if (held_[p]) {
          // A held panel ends its hold with chance 0.2 on each row, so a hold lasts five rows on
          // average. Until then its cells stay '0', and no new note can start inside the hold.
          if (chance(random_) < 0.2) {
            c = '3';
            held_[p] = false;
          }
        } else if (chance(random_) < density) {
          const double kind = chance(random_);
          // One draw shares out the kinds: 80% '1', 12% '2', 5% 'M' and 3% '4'. A draw of 0.85,
          // for example, gives '2'.
          c = kind < 0.8 ? '1' : kind < 0.92 ? '2' : kind < 0.97 ? 'M' : '4';
          if (c == '2') held_[p] = true;
        }
        out += c;
      }
      out += "\r\n";
    }
  }

 private:
  std::mt19937& random_;
  std::vector<bool> held_;
};

std::string chart_section(std::mt19937& random, std::string_view type, int panels, int meter, int measures) {
  std::string text = "\r\n//---------------" + std::string(type) + " - Autor----------------\r\n";
  text += "#NOTEDATA:;\r\n#CHARTNAME:;\r\n#STEPSTYPE:" + std::string(type) + ";\r\n";
  text += "#DESCRIPTION:;\r\n#CHARTSTYLE:;\r\n#DIFFICULTY:Hard;\r\n";
  text += "#METER:" + std::to_string(meter) + ";\r\n#RADARVALUES:0,0,0,0,0;\r\n#CREDIT:Autor;\r\n";
  // About one chart in three carries its own offset and scrolls, so a library mixes charts with
  // and without timing of their own.
  if (random() % 3 == 0) text += "#OFFSET:-0.020000;\r\n" + list_tag("SCROLLS", {"0.000000=1.000000"});
  text += "#NOTES:\r\n// measure 1\r\n";
  NoteWriter notes(random, panels);
  // Repeated entries are weights: three measures in ten have 16 rows, two in ten have 8, and the
  // other sizes one in ten each.
  static constexpr int shapes[] = {4, 8, 8, 16, 16, 16, 12, 24, 32, 48};
  for (int m = 0; m < measures; ++m) {
    // The comma separates measures, so it comes before every measure but the first.
    if (m) text += ",  // measure " + std::to_string(m + 1) + "\r\n";
    notes.measure(text, shapes[random() % std::size(shapes)], 0.08);
  }
  return text + ";\r\n";
}

}  // namespace

std::string generate_song(std::uint32_t seed, std::size_t target_bytes) {
  std::mt19937 random(seed);
  const double bpm = 90 + random() % 110;
  // The literal is broken before "cran" because a hex escape takes in every hex digit after it,
  // and the "c" would become part of \x89.
  std::string text = "#VERSION:0.83;\r\n#TITLE:Can\xC3\xA7\xC3\xA3o n\xC2\xBA" + std::to_string(seed) +
                     " \xE3\x81\x8A\xE3\x81\xA8;\r\n#SUBTITLE:;\r\n#ARTIST:Banda \xC3\x89"
                     "cran;\r\n";
  text += "#TITLETRANSLIT:;\r\n#GENRE:Pop;\r\n#ORIGIN:;\r\n#CREDIT:Autor;\r\n#BANNER:banner.png;\r\n";
  text += "#BACKGROUND:bg.png;\r\n#CDTITLE:;\r\n#MUSIC:song.ogg;\r\n#OFFSET:-0.045000;\r\n";
  text += "#SAMPLESTART:48.000000;\r\n#SAMPLELENGTH:15.000000;\r\n#SELECTABLE:YES;\r\n";
  text += "#SONGCATEGORY:ORIGINAL;\r\n#DISPLAYBPM:" + beat(bpm) + ";\r\n";
  // The tempo doubles at beat 128, after 32 measures of four beats. The pump charts, at least 80
  // measures long, run past it; the 20-measure dance charts end before it.
  text += list_tag("BPMS", {"0.000000=" + beat(bpm), "128.000000=" + beat(bpm * 2)});
  text += "#STOPS:;\r\n#DELAYS:;\r\n#WARPS:;\r\n#TIMESIGNATURES:0.000000=4=4;\r\n";
  text += list_tag("TICKCOUNTS", {"0.000000=4"});
  text += "#COMBOS:0.000000=1;\r\n" + list_tag("SPEEDS", {"0.000000=1.000000=0.000000=0"});
  text += list_tag("SCROLLS", {"0.000000=1.000000"}) + "#FAKES:;\r\n#LABELS:0.000000=Song Start;\r\n";
  // Whole charts are added until the target is reached, so the text ends up over it by as much as
  // the last chart. The remainder 3 is tested first because those k are odd too and would
  // otherwise become doubles.
  for (int k = 0; text.size() < target_bytes; ++k) {
    if (k % 4 == 3) {
      text += chart_section(random, "dance-single", 4, 5 + k, 20);
    } else if (k % 2) {
      text += chart_section(random, "pump-double", 10, 10 + k, 80 + random() % 80);
    } else {
      text += chart_section(random, "pump-single", 5, 3 + k, 80 + random() % 80);
    }
  }
  return text;
}

namespace {

// A short chart's notes in one of the shapes: rows of `panels` characters, with the
// letters and comments the shape puts in.
std::string shaped_notes(std::mt19937& random, SongShape shape, int panels, int measures) {
  std::string notes;
  NoteWriter writer(random, panels);
  for (int m = 0; m < measures; ++m) {
    if (m) notes += ",  // measure " + std::to_string(m + 1) + "\r\n";
    std::string measure;
    writer.measure(measure, m % 3 ? 8 : 16, 0.1);
    if (shape == SongShape::coop_letters || shape == SongShape::lone_tails) {
      // Change one character of some rows: a letter we have no note for, or a tail.
      std::size_t line_start = 0;
      // `line_start` is the first cell of a row and `end` the CR LF after it.
      for (std::size_t end = measure.find("\r\n"); end != std::string::npos; end = measure.find("\r\n", line_start)) {
        const std::size_t cell = line_start + random() % panels;
        // Only '0' cells change, so existing notes stay. If the cell lies inside a hold, this tail
        // closes it and the writer's own later tail is the one left without a head.
        if (shape == SongShape::lone_tails && measure[cell] == '0' && random() % 4 == 0) {
          measure[cell] = '3';
        } else if (shape == SongShape::coop_letters && measure[cell] == '0' && random() % 3 == 0) {
          measure[cell] = "xZLK57"[random() % 6];
        }
        if (shape == SongShape::coop_letters && random() % 5 == 0) {
          measure.insert(end, " // player 2");
          // The inserted comment is 12 characters long. Moving `end` past it keeps it on the CR
          // LF, so the next row starts in the right place: with five panels `end` goes from 5 to
          // 17 and the next row starts at 19.
          end += 12;
        }
        line_start = end + 2;
      }
    }
    notes += measure;
  }
  return notes;
}

// The .sm header leaves out the version, tick counts and scrolls; both kinds get the tempo changes
// and stops.
std::string shaped_header(std::uint32_t seed, double bpm, bool sm) {
  std::string text = sm ? "" : "#VERSION:0.83;\r\n";
  text += "#TITLE:Shape " + std::to_string(seed) + ";\r\n#ARTIST:Crew;\r\n#MUSIC:song.ogg;\r\n";
  text += "#OFFSET:-0.010000;\r\n#SAMPLESTART:10;\r\n#SAMPLELENGTH:12;\r\n";
  // Several entries on one line, as the editor writes its own files.
  text += "#BPMS:0.000=" + beat(bpm) + ",16.000=" + beat(bpm * 1.5) + ",24.000=" + beat(bpm) + ";\r\n";
  text += "#STOPS:8.000=0.250,12.000=0.250,20.000=0.100;\r\n";
  if (!sm) text += "#TICKCOUNTS:0.000=4;\r\n#SCROLLS:0.000=1.000,10.000=0.500,14.000=1.000;\r\n";
  return text;
}

}  // namespace

ShapedSong generate_shaped_song(std::uint32_t seed, SongShape shape) {
  std::mt19937 random(seed);
  const double bpm = 100 + random() % 90;
  const int measures = 8 + static_cast<int>(random() % 8);
  const bool sm = shape == SongShape::sm_pump || shape == SongShape::sm_dance_only;
  ShapedSong song{sm ? "song.sm" : "song.ssc", shaped_header(seed, bpm, sm),
                  shape != SongShape::sm_dance_only && shape != SongShape::ssc_dance_only};
  struct Chart {
    const char* type;
    int panels;
  };
  // Both sets hold three charts, and meters 3, 7 and 11 tell apart even the two dance-single
  // charts.
  const std::vector<Chart> charts =
      song.has_pump_chart ? std::vector<Chart>{{"pump-single", 5}, {"pump-double", 10}, {"dance-single", 4}}
                          : std::vector<Chart>{{"dance-single", 4}, {"dance-double", 8}, {"dance-single", 4}};
  int meter = 3;
  for (const Chart& chart : charts) {
    const std::string notes = shaped_notes(random, shape, chart.panels, measures);
    if (sm) {
      song.text += "\r\n//--------------- " + std::string(chart.type) + " ----------------\r\n";
      // In .sm the type, author, difficulty, meter and radar values are colon-ended fields inside
      // #NOTES, ahead of the rows, where .ssc gives the type and meter tags of their own.
      song.text += "#NOTES:\r\n     " + std::string(chart.type) + ":\r\n     Crew:\r\n     Hard:\r\n     " +
                   std::to_string(meter) + ":\r\n     0.1,0.2,0.3,0.4,0.5:\r\n" + notes + ";\r\n";
    } else {
      song.text += "\r\n#NOTEDATA:;\r\n#STEPSTYPE:" + std::string(chart.type) + ";\r\n#METER:" + std::to_string(meter) +
                   ";\r\n#NOTES:\r\n// measure 1\r\n" + notes + ";\r\n";
    }
    meter += 4;
  }
  return song;
}

std::string generate_heavy_chart(std::uint32_t seed, int measures, int scroll_changes) {
  std::mt19937 random(seed);
  // Every tenth measure is a burst of 192nd notes; the others are 16ths. Scroll changes
  // go into distinct 16th measures at a 16th-grid offset plus 8, 16 or 24 cr, between
  // rows, each needing 32, 48 or 96 rows.
  std::vector<int> candidates;
  for (int m = 1; m < measures - 1; ++m) {
    if (m % 10) candidates.push_back(m);
  }
  std::shuffle(candidates.begin(), candidates.end(), random);
  // Shuffling and cutting picks measures without repeats, and sorting puts the changes back in
  // time order. A short chart gets fewer changes than asked for: 12 measures leave only 1 to 9.
  candidates.resize(std::min<std::size_t>(candidates.size(), scroll_changes));
  std::sort(candidates.begin(), candidates.end());
  std::vector<std::string> scrolls = {"0.000000=1.000000"};
  for (int m : candidates) {
    // A measure is 768 cr and a 16th 48. The largest offset, 14 * 48 + 24 = 696, stays inside the
    // measure. For measure 3, draws of 5 and 1 give 2304 + 240 + 16 = 2560, which is beat
    // 13.333333.
    const int cr = 768 * m + 48 * static_cast<int>(random() % 15) + 8 * (1 + random() % 3);
    scrolls.push_back(beat(cr / 192.0) + "=" + beat(0.5 + (random() % 4) * 0.5));
  }
  std::string text = "#VERSION:0.83;\r\n#TITLE:Tempestade \xE2\x9A\xA1;\r\n#ARTIST:Autor;\r\n";
  text += "#MUSIC:heavy.ogg;\r\n#OFFSET:0.000000;\r\n" + list_tag("BPMS", {"0.000000=180.000000"});
  text += "\r\n#NOTEDATA:;\r\n#STEPSTYPE:pump-double;\r\n#METER:27;\r\n";
  text += list_tag("SCROLLS", scrolls) + "#NOTES:\r\n// measure 1\r\n";
  NoteWriter notes(random, 10);
  for (int m = 0; m < measures; ++m) {
    if (m) text += ",  // measure " + std::to_string(m + 1) + "\r\n";
    // Measure 0 is a burst too, and no burst measure is ever a candidate for a scroll change.
    if (m % 10 == 0) {
      notes.measure(text, 192, 0.05);
    } else {
      notes.measure(text, 16, 0.15);
    }
  }
  return text + ";\r\n";
}

}  // namespace chart::bench
