/*
 * Keeps the channel's songs in the order they are added, and turns the selected song's meters into
 * texts.
 */
#include "chart/song_table.hpp"

#include "chart/text_conventions.hpp"

namespace chart {
namespace {

std::vector<std::string> shown_meters(const std::vector<double>& meters) {
  std::vector<std::string> shown;
  for (double meter : meters) shown.push_back(meter == 99 ? "??" : write_number(meter));
  return shown;
}

}  // namespace

void SongTable::add_song(const SongHeader& song, const std::string& song_file, double local_score_of_song) {
  songs.push_back({song, song_file, local_score_of_song});
}

Levels shown_levels(const SongTable& table, std::size_t select) {
  Levels levels;
  const SongEntry* song = table.find(select);
  // A selection past the end gives two empty lists.
  if (!song) return levels;
  levels.single_levels = shown_meters(song->single_meters);
  levels.double_levels = shown_meters(song->double_meters);
  return levels;
}

}  // namespace chart
