#pragma once
// The songs of the channel that is loaded, one entry per song in the channel's order (a
// song's number in the channel is its index), and the meters shown for the selected song.
#include <cstddef>
#include <string>
#include <vector>

#include "chart/song_header.hpp"

namespace chart {

// A song of the table: its header as the cache holds it, with where it lies and its best.
struct SongEntry : SongHeader {
  std::string file;        // the song's .ssc (or .sm) file
  double local_score = 0;  // the best score of any of its charts on this machine
};

struct SongTable {
  std::vector<SongEntry> songs;

  std::size_t song_count() const { return songs.size(); }
  // Song `n`, or nullptr past the end.
  const SongEntry* find(std::size_t n) const { return n < songs.size() ? &songs[n] : nullptr; }
  void add_song(const SongHeader& song, const std::string& song_file, double local_score_of_song = 0);
  void clear() { songs.clear(); }
};

// Meters of the selected song's charts as shown: the number, or "??" for the meter 99.
struct Levels {
  std::vector<std::string> single_levels, double_levels;
};
Levels shown_levels(const SongTable& table, std::size_t select);

}  // namespace chart
