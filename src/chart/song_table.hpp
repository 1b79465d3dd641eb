#pragma once
// The songs of the channel that is loaded: parallel per-song vectors indexed by the song's
// number in the channel, and the meters shown for the selected song.
#include <cstddef>
#include <string>
#include <vector>

#include "chart/song_header.hpp"

namespace chart {

struct SongTable {
  std::vector<std::string> title, artist, genre, credit, category;
  std::vector<double> bpm;
  std::vector<std::string> banner, background, music;
  std::vector<double> sample_start, sample_length;
  std::vector<std::vector<double>> single_meters, double_meters;
  std::vector<std::vector<std::string>> single_locators, double_locators;
  std::vector<std::string> digest;
  std::vector<std::string> file;  // the song's .ssc (or .sm) file
  std::vector<double> local_score;

  std::size_t song_count() const { return title.size(); }
  // Appends one song at the end of every vector.
  void add_song(const SongHeader& song, const std::string& song_file, double local_score_of_song = 0);
  void clear() { *this = SongTable(); }
};

// Meters of the selected song's charts as shown: the number, or "??" for the meter 99.
struct Levels {
  std::vector<std::string> single_levels, double_levels;
};
Levels shown_levels(const SongTable& table, std::size_t select);

}  // namespace chart
