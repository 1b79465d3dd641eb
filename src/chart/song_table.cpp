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
  title.push_back(song.title);
  artist.push_back(song.artist);
  genre.push_back(song.genre);
  credit.push_back(song.credit);
  category.push_back(song.category);
  bpm.push_back(song.bpm);
  banner.push_back(song.banner);
  background.push_back(song.background);
  music.push_back(song.music);
  sample_start.push_back(song.sample_start);
  sample_length.push_back(song.sample_length);
  single_meters.push_back(song.single_meters);
  double_meters.push_back(song.double_meters);
  single_locators.push_back(song.single_locators);
  double_locators.push_back(song.double_locators);
  digest.push_back(song.digest);
  file.push_back(song_file);
  local_score.push_back(local_score_of_song);
}

Levels shown_levels(const SongTable& table, std::size_t select) {
  Levels levels;
  if (select >= table.song_count()) return levels;
  levels.single_levels = shown_meters(table.single_meters[select]);
  levels.double_levels = shown_meters(table.double_meters[select]);
  return levels;
}

}  // namespace chart
