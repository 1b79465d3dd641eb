// The original tunes as the web pages show them: read once at start from the tune packs
// the server hands out, each song with its digest, its descriptive fields, its banner
// picture and, for every chart, the style, level, note count and length.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pellomira::server {

struct ChartSummary {
  int style = 1;       // 1 single, 2 double
  std::string level;   // as the game shows it: the meter, or "??" for 99
  std::size_t notes = 0;  // taps and hold heads
  double seconds = 0;     // from the start to the last note
  std::string identity;   // the chart's board
};

struct CatalogueSong {
  std::string pack;  // "PM001"
  std::string digest, title, artist, credit;
  double bpm = 0;
  std::string banner_png;            // the picture's bytes; empty when the pack has none
  std::vector<ChartSummary> charts;  // single charts first, each style in the game's order
  std::string file;                  // the .ssc file's bytes, for judging plays of it
};

struct SongCatalogue {
  std::vector<CatalogueSong> songs;   // in pack order
  std::vector<std::string> problems;  // packs that could not be read, for the operator

  const CatalogueSong* find(const std::string& digest) const;
};

// Reads content/game_data/PM001.zip to PM007.zip; a missing or unreadable pack is left out
// and named in `problems`.
SongCatalogue read_song_catalogue(const std::filesystem::path& content);

// The note count and length of one chart of an .ssc text (as the game reads it).
ChartSummary summarise_chart(const std::string& text, const std::string& locator, int style);
// Every chart of a song file's bytes, single charts first, without their levels.
std::vector<ChartSummary> summarise_charts(const std::string& stored, const std::string& digest);

}  // namespace pellomira::server
