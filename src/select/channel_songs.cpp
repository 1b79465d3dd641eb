#include "select/channel_songs.hpp"

#include <algorithm>

#include "engine/core/ini.hpp"
#include "engine/core/log.hpp"
#include "game/settings_file.hpp"
#include "library/song_library.hpp"

namespace selection {

void load_channel_songs(game::Game& game, std::size_t channel) {
  game::LibraryState& library = game.library;
  chart::SongTable& table = game.song_table;
  table.clear();
  game.selection.channel = static_cast<int>(channel);
  game.selection.song = 0;
  if (channel >= library.channel_songs.size()) return;
  library.cache.open(game.paths.cache_file());
  const engine::IniFile bests = engine::IniFile::load(game.paths.settings_file());
  const std::vector<std::string>& paths = library.channel_songs[channel];
  for (std::size_t n = 0; n < paths.size(); ++n) {
    std::optional<std::string> digest = library::current_digest(game, paths[n]);
    if (!digest) {
      engine::log_line("selection: cannot read the song file " + paths[n] + "; it shows the cache's defaults");
      digest = std::string();
    } else if (!library.cache.has_section(*digest)) {
      // Changed since start-up: its header is read now, as the library would have.
      auto at = std::find(library.all_song_files.begin(), library.all_song_files.end(), paths[n]);
      if (at != library.all_song_files.end()) {
        library::cache_song(game, static_cast<std::size_t>(at - library.all_song_files.begin()), digest);
        library.cache.save_if_changed();
      }
    }
    library::load_song_from_cache(game, *digest, n);
    table.local_score[n] = digest->empty() ? 0 : game::read_local_best(bests, *digest);
  }
}

}  // namespace selection
