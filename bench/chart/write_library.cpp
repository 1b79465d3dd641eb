// Writes a generated song library, for the chart tool's benchmarks and for trying the game
// on songs in the shapes players have:
//   write_library songs FOLDER COUNT    COUNT .ssc files FOLDER/songK.ssc (10 to 60 KB)
//   write_library shapes FOLDER COUNT   COUNT songs in channel folders, every shape in
//                                       turn: FOLDER/Shapes N/Song K/song.ssc or song.sm
// Prints the paths written, one a line; for shapes each after "pump " or "none ", whether
// the song has a pump chart.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "chart_generator.hpp"

namespace {

bool write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  if (!file) std::cerr << "write_library: cannot write " << path.string() << '\n';
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::string(argv[1]) != "songs" && std::string(argv[1]) != "shapes")) {
    std::cerr << "usage: write_library songs|shapes FOLDER COUNT\n";
    return 2;
  }
  const std::string kind = argv[1];
  const std::filesystem::path folder = argv[2];
  const int count = std::atoi(argv[3]);
  for (int k = 0; k < count; ++k) {
    const auto seed = static_cast<std::uint32_t>(k);
    if (kind == "songs") {
      const std::filesystem::path path = folder / ("song" + std::to_string(k) + ".ssc");
      if (!write(path, chart::bench::generate_song(seed, 10'000 + (k * 7919) % 50'000))) return 1;
      std::cout << path.string() << '\n';
      continue;
    }
    const auto shape = chart::bench::song_shapes[k % std::size(chart::bench::song_shapes)];
    const chart::bench::ShapedSong song = chart::bench::generate_shaped_song(seed, shape);
    const std::filesystem::path path =
        folder / ("Shapes " + std::to_string(k / 100 + 1)) / ("Song " + std::to_string(k)) / song.file_name;
    if (!write(path, song.text)) return 1;
    std::cout << (song.has_pump_chart ? "pump " : "none ") << path.string() << '\n';
  }
  return 0;
}
