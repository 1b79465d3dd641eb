#include "library/song_adding.hpp"

#include "engine/core/log.hpp"
#include "engine/engine.hpp"

namespace library {
namespace {

// Of a frame's 16.7 ms, what taking the songs read may use.
constexpr std::chrono::microseconds frame_budget{4000};

}  // namespace

void SongAdding::start(game::Game& game) {
  game::LibraryState& library = game.library;
  auto adding = std::make_shared<SongAdding>();
  for (size_t c = 0; c < library.channel_songs.size(); ++c)
    adding->channel_of_.insert(adding->channel_of_.end(), library.channel_songs[c].size(), c);
  adding->fill_.start(game, library.all_song_files);
  for (auto& row : library.channel_songs) row.clear();
  library.all_song_files.clear();
  library.songs_read = 0;
  library.songs_listed = adding->channel_of_.size();
  library.song_adding = adding;
  std::weak_ptr<SongAdding> running = adding;
  game.engine.set_background_work([&game, running] {
    const std::shared_ptr<SongAdding> adding = running.lock();
    if (!adding || !adding->step(game)) game.engine.set_background_work(nullptr);
  });
}

bool SongAdding::step(game::Game& game) {
  game::LibraryState& library = game.library;
  const bool more = fill_.run_steps(game, frame_budget);
  // In listing order, so every channel keeps its songs in name order.
  for (; shown_ < fill_.index(); ++shown_) {
    if (!fill_.playable(shown_)) continue;
    library.channel_songs[channel_of_[shown_]].push_back(fill_.path(shown_));
    library.all_song_files.push_back(fill_.path(shown_));
  }
  library.songs_read = fill_.index();
  if (more) return true;
  library.cache.save_if_changed();
  size_t channels = 0;
  for (const auto& row : library.channel_songs) channels += row.empty() ? 0 : 1;
  engine::log_line("library: " + std::to_string(library.all_song_files.size()) + " songs in " +
                   std::to_string(channels) + " channels are ready");
  // With no playable song the game goes on all the same: the song selection tells the
  // player where songs go.
  library.song_adding.reset();
  return false;
}

}  // namespace library
