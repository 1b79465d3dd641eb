// Fuzz target for the song cache reader: any bytes as ssc.cache must read as a song header
// for every section they name, without a crash, with numbers the game can use.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/files.hpp"
#include "library/song_library.hpp"
#include "support/game_fixture.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// The section names of the text, as many as a fuzz run can afford.
std::vector<std::string> section_names(std::string_view text) {
  std::vector<std::string> names;
  while (!text.empty() && names.size() < 16) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line.front() != '[') continue;
    const size_t close = line.rfind(']');
    names.emplace_back(line.substr(1, close == line.npos ? line.npos : close - 1));
  }
  names.emplace_back("missing");
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing_support::GameFixture* fixture = [] {
    auto* made = new testing_support::GameFixture;
    made->game.paths.storage_root = made->device.storage_root();
    engine::make_directories(made->game.paths.cache_folder());
    return made;
  }();
  game::Game& game = fixture->game;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(engine::write_file_atomic(game.paths.cache_file(), bytes));
  game.library.cache.close();

  for (const std::string& name : section_names(bytes)) {
    const chart::SongHeader song =
        library::song_from_cache(game, name, game.paths.channels_folder() + "/fuzz/song/song.ssc");
    check(song.single_meters.size() == song.single_locators.size());
    check(song.double_meters.size() == song.double_locators.size());
    check(song.single_meters.size() <= 1000 && song.double_meters.size() <= 1000);
    check(song.sample_start >= 0 && song.sample_start <= 24 * 60 * 60);
    check(song.sample_length >= 0 && song.sample_length <= 24 * 60 * 60);
    check(song.digest == name);
  }
  return 0;
}
