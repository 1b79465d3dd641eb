// The game's own content: the seven tune packs, their digest table and archives, the
// charts inside them, and the sound roles. These are files the game downloads, checks and
// loads at every start, so a pack that drifted from its table or an archive with a stray
// entry would stop the game from starting.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/md5.hpp"

namespace fs = std::filesystem;

namespace {

// Checks the content on disk against its two tables, packs.tsv and sounds.tsv. The pack table is
// the common reference: one test compares it with the files in the pack folders, another compares
// the built archives with its digests, so together they tie each archive to its folder. The chart
// test then reads the chart of each listed pack and follows its holds row by row. The directories
// come from the build, and the archives must have been built before the tests run.
const std::string content_dir = PELLOMIRA_CONTENT_DIR;
const std::string assets_dir = PELLOMIRA_ASSETS_DIR;
const std::string archives_dir = PELLOMIRA_CONTENT_OUT "/game_data";

// The table has no column for the music format, so it is kept here. Lookups use at(), which throws
// for a code without an entry, so a new pack needs one.
const std::map<std::string, std::string> music_extension = {{"PM001", ".ogg"}, {"PM002", ".ogg"}, {"PM003", ".mp3"},
                                                            {"PM004", ".ogg"}, {"PM005", ".mp3"}, {"PM006", ".mp3"},
                                                            {"PM007", ".ogg"}};

std::string read_bytes(const std::string& path) {
  // Binary mode keeps each CR LF as it is on every platform, which the line end check of the
  // charts needs. A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Rows of a tab-separated table, header first; '#' lines are comments.
std::vector<std::vector<std::string>> read_tsv(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(read_bytes(path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    // An empty cell between two tabs is kept, but nothing after a last tab makes no cell: "a\tb\t"
    // gives two. A row whose last column is empty therefore comes out one cell short.
    std::stringstream cell_stream(line);
    std::string cell;
    while (std::getline(cell_stream, cell, '\t')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

struct Pack {
  std::string code, title, chart_md5, picture_md5, music_md5;
  std::string file(const std::string& ext) const { return content_dir + "/packs/" + code + "/" + title + ext; }
  std::vector<std::string> names() const { return {title + ".ssc", title + ".png", title + music_extension.at(code)}; }
};

std::vector<Pack> read_packs() {
  std::vector<Pack> packs;
  auto rows = read_tsv(content_dir + "/packs.tsv");
  if (rows.empty()) return packs;
  // The columns are taken by position below, so their order matters as much as their names.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"code", "title", "chart_md5", "picture_md5", "music_md5"}));
  for (size_t i = 1; i < rows.size(); ++i) {
    // ASSERT_EQ returns from the function without a value, so it cannot be used in one that
    // returns the packs. The check reports the row and the next line skips it before its cells are
    // indexed.
    EXPECT_EQ(rows[i].size(), 5u) << "packs.tsv row " << i;
    if (rows[i].size() != 5) continue;
    packs.push_back({rows[i][0], rows[i][1], rows[i][2], rows[i][3], rows[i][4]});
  }
  return packs;
}

TEST(TunePacks, TableListsTheSevenPacksInOrderWithTheDigestsOfTheirFiles) {
  auto packs = read_packs();
  ASSERT_EQ(packs.size(), 7u);
  for (size_t k = 0; k < packs.size(); ++k) {
    const Pack& p = packs[k];
    SCOPED_TRACE(p.code);
    EXPECT_EQ(p.code, "PM00" + std::to_string(k + 1));
    // An unreadable file gives no digest; "missing" stands in for it, so the comparison fails with
    // a readable message.
    EXPECT_EQ(engine::md5_file(p.file(".ssc")).value_or("missing"), p.chart_md5);
    EXPECT_EQ(engine::md5_file(p.file(".png")).value_or("missing"), p.picture_md5);
    EXPECT_EQ(engine::md5_file(p.file(music_extension.at(p.code))).value_or("missing"), p.music_md5);
    // Nothing else in the folder: the archive is made from all of it.
    std::set<std::string> found;
    for (auto& entry : fs::directory_iterator(content_dir + "/packs/" + p.code))
      found.insert(entry.path().filename().string());
    auto names = p.names();
    // Compared as sets because a directory is listed in no fixed order. A missing file fails the
    // test as much as an extra one.
    EXPECT_EQ(found, std::set<std::string>(names.begin(), names.end()));
  }
}

TEST(TunePacks, EachArchiveHoldsExactlyItsPackFolderWithTheSameFiles) {
  for (const Pack& p : read_packs()) {
    SCOPED_TRACE(p.code);
    std::string path = archives_dir + "/" + p.code + ".zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr) << "cannot open " << path << " (build the pellomira_content target)";
    std::map<std::string, std::string> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
      zip_stat_t st;
      zip_stat_index(archive, i, 0, &st);
      std::string bytes(st.size, '\0');
      zip_file_t* f = zip_fopen_index(archive, i, 0);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(zip_fread(f, bytes.data(), st.size), static_cast<zip_int64_t>(st.size));
      zip_fclose(f);
      // The name belongs to the open archive, so it is copied into the map before zip_close.
      entries[st.name] = engine::md5_hex(bytes);
    }
    zip_close(archive);
    // The keys carry the folder name, so files at the top level of the archive would not match. An
    // entry for the folder itself would be one key too many.
    std::map<std::string, std::string> expected = {{p.code + "/" + p.title + ".ssc", p.chart_md5},
                                                   {p.code + "/" + p.title + ".png", p.picture_md5},
                                                   {p.code + "/" + p.title + music_extension.at(p.code), p.music_md5}};
    EXPECT_EQ(entries, expected);
  }
}

// The tag values of every chart section: its steps type and its note rows.
struct Chart {
  std::string stepstype;
  std::vector<std::string> rows;
};

std::string tag_value(const std::string& text, const std::string& key) {
  auto at = text.find("#" + key + ":");
  if (at == std::string::npos) return "notfound";
  // Skips the '#', the key and the ':', which makes 7 characters for TITLE.
  at += key.size() + 2;
  // Without a semicolon, find gives npos and the length becomes huge; substr then cuts it to the
  // rest of the text.
  return text.substr(at, text.find(';', at) - at);
}

std::vector<Chart> charts_of(const std::string& text) {
  std::vector<Chart> charts;
  size_t at = text.find("#NOTEDATA:");
  while (at != std::string::npos) {
    // A section runs up to the next #NOTEDATA:, and the last one to the end of the text. Starting
    // one past the current tag keeps the search from finding it again.
    size_t next = text.find("#NOTEDATA:", at + 1);
    std::string section = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
    Chart c{tag_value(section, "STEPSTYPE"), {}};
    // A section without notes gives the single row "notfound". Its 8 characters match neither 5
    // nor 10 panels, so the width check rejects it.
    std::istringstream notes(tag_value(section, "NOTES"));
    std::string line;
    while (std::getline(notes, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Lines starting with a comma separate measures and those starting with a slash are
      // comments; neither holds notes.
      if (line.empty() || line[0] == ',' || line[0] == '/') continue;
      c.rows.push_back(line);
    }
    charts.push_back(c);
    at = next;
  }
  return charts;
}

TEST(TuneCharts, ArePlayableSingleAndDoubleChartsWithClosedHolds) {
  for (const Pack& p : read_packs()) {
    SCOPED_TRACE(p.code);
    std::string text = read_bytes(p.file(".ssc"));
    // The game reads chart files as CR LF text: no bare line feed anywhere.
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
      }
    }
    EXPECT_EQ(tag_value(text, "TITLE"), p.title);
    EXPECT_EQ(tag_value(text, "MUSIC"), p.title + music_extension.at(p.code));
    EXPECT_EQ(tag_value(text, "BANNER"), p.title + ".png");
    int singles = 0, doubles = 0;
    for (const Chart& c : charts_of(text)) {
      // Must come before the panels are chosen, since whatever is not single is taken as double
      // from here on.
      ASSERT_TRUE(c.stepstype == "pump-single" || c.stepstype == "pump-double") << c.stepstype;
      bool single = c.stepstype == "pump-single";
      (single ? singles : doubles)++;
      size_t panels = single ? 5 : 10;
      std::vector<char> open(panels, 0);  // the head of the hold or roll running in a panel
      for (const std::string& row : c.rows) {
        // Stops the test on a wrong width, because the loop below indexes the row up to the panel
        // count.
        ASSERT_EQ(row.size(), panels) << row;
        int steps = 0;
        for (size_t k = 0; k < panels; ++k) {
          char ch = row[k];
          ASSERT_NE(std::string("01234M").find(ch), std::string::npos) << row;
          // An end needs a running head and closes it. With the rows 20000, 00000 and 30000, panel
          // 0 opens, stays open and closes; 10000 as the middle row would fail the check for notes
          // inside a hold.
          if (ch == '3') {
            EXPECT_NE(open[k], 0) << "hold end without a head in " << row;
            open[k] = 0;
          } else if (open[k] != 0) {
            EXPECT_EQ(ch, '0') << "note inside a held panel in " << row;
          }
          if (ch == '2' || ch == '4') open[k] = ch;
          // Taps and heads count as steps, while ends and 'M' do not: 12003 has two steps.
          if (ch == '1' || ch == '2' || ch == '4') ++steps;
        }
        // Two feet: never more than two panels at once.
        EXPECT_LE(steps, 2) << row;
      }
      // Holds are followed across measures, so each must have ended by the chart's last row.
      EXPECT_EQ(std::count(open.begin(), open.end(), 0), static_cast<long>(panels)) << "unclosed hold";
    }
    EXPECT_GE(singles, 3);
    EXPECT_GE(doubles, 2);
  }
}

TEST(SoundRoles, EveryCueAndMusicTheGameNamesHasItsFile) {
  auto rows = read_tsv(assets_dir + "/roles/sounds.tsv");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"role", "kind", "file"}));
  std::set<std::string> roles;
  for (size_t i = 1; i < rows.size(); ++i) {
    // Stops here on a short row, since its cells are read by index next.
    ASSERT_EQ(rows[i].size(), 3u) << "sounds.tsv row " << i;
    const std::string& kind = rows[i][1];
    const std::string& file = rows[i][2];
    EXPECT_TRUE(kind == "effect" || kind == "music") << rows[i][0] << ": kind " << kind;
    EXPECT_TRUE(fs::is_regular_file(assets_dir + "/" + file)) << rows[i][0] << ": missing " << file;
    std::string ext = fs::path(file).extension().string();
    EXPECT_TRUE(kind == "music" ? ext == ".ogg" : (ext == ".wav" || ext == ".ogg")) << file;
    // The set answers only whether a role is present; a role in the table that the list below does
    // not name is accepted.
    roles.insert(rows[i][0]);
  }
  for (const char* role : {"cue_change",
                           "cue_selected",
                           "cue_enter",
                           "cue_back",
                           "cue_window",
                           "cue_level_change",
                           "cue_level_selected",
                           "cue_start",
                           "cue_back_first",
                           "cue_back_second",
                           "cue_confirmation",
                           "cue_scoring",
                           "grade_sd",
                           "grade_sp",
                           "grade_a",
                           "grade_b",
                           "grade_c",
                           "grade_d",
                           "grade_f",
                           "cue_failure",
                           "cue_record",
                           "cue_level_up",
                           "music_title",
                           "music_menu",
                           "music_common",
                           "music_credits",
                           "music_tutorial"})
    EXPECT_EQ(roles.count(role), 1u) << "no sound for role " << role;
}

}  // namespace
