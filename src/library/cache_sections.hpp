#pragma once
// The song cache's format: the section of each song in ssc.cache (keyed by the song file's
// digest), how it is written from a song's header, checked when read back, and read into
// the song table.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/note_density.hpp"
#include "chart/song_header.hpp"
#include "engine/core/ini.hpp"
#include "game/game.hpp"

namespace library {

// The density of every chart of the song, single charts then double charts.
struct Densities {
  std::vector<std::string> single, doubles;
};
Densities chart_densities(const chart::SongHeader& song, std::string_view chart_text);

// Writes the section of `song`. `steps_types`: the file's STEPSTYPE values in file order.
void write_section(engine::IniFile& cache, const chart::SongHeader& song, const std::vector<std::string>& steps_types,
                   const Densities& densities, const std::string& song_file, const std::string& cache_folder);

// The section's checksum matches its keys and values: it was not cut short or changed.
bool section_reads_whole(const engine::IniFile& cache, const std::string& digest);
// The section's song has a pump-single or pump-double chart.
bool section_playable(const engine::IniFile& cache, const std::string& digest);
// False when the section names a file by a whole path outside where it belongs: written
// before the storage was moved or copied, or for the same song file in another folder.
bool section_in_place(const engine::IniFile& cache, const std::string& digest, const std::string& song_file,
                      const std::string& cache_folder);

// The song's header as the cache section `digest` of the song file `song_file` holds it
// (its music and pictures are found beside the file, or in the cache folder).
chart::SongHeader song_from_cache(game::Game& game, const std::string& digest, const std::string& song_file);

// How dense chart `chart` of the style of song `song` of the song table is: from its cache
// section, or for a section from before densities were kept, from the song file. Nothing
// when neither can tell.
std::optional<chart::NoteDensity> chart_density(game::Game& game, size_t song, game::Style style, size_t chart);
// The identity of the song's chart (chart::chart_identity), read from its file; empty when
// the file cannot be read or has no such chart.
std::string chart_identity(const game::Game& game, size_t song, game::Style style, size_t chart);

}  // namespace library
