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

void SongTable::add_song(const SongHeader& song, double local_score_of_song) {
  title.push_back(song.title);
  artist.push_back(song.artist);
  genre.push_back(song.genre);
  credit.push_back(song.credit);
  category.push_back(song.category);
  bpm.push_back(song.bpm);
  banner.push_back(song.banner);
  background.push_back(song.background);
  music.push_back(song.music);
  samplestart.push_back(song.samplestart);
  samplelength.push_back(song.samplelength);
  chart_s.push_back(song.chart_s);
  chart_d.push_back(song.chart_d);
  schartpos.push_back(song.schartpos);
  dchartpos.push_back(song.dchartpos);
  ssc_md5.push_back(song.ssc_md5);
  local_score.push_back(local_score_of_song);
}

Levels get_levels(const SongTable& table, std::size_t select) {
  Levels levels;
  if (select >= table.t_songs()) return levels;
  levels.levels_s = shown_meters(table.chart_s[select]);
  levels.levels_d = shown_meters(table.chart_d[select]);
  return levels;
}

}  // namespace chart
