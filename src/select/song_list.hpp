#pragma once
// Which of the loaded channel's songs the wheel shows, and in what order: the words of the
// search line (found in the title, artist or step author, case and accents ignored), the
// player's filter and the chosen order.
#include <string>
#include <string_view>
#include <vector>

#include "game/game.hpp"

namespace selection {

// The text in lower case with the accents of Latin letters taken off ("Élan" -> "elan"),
// for matching what a player types; other characters stay as they are.
std::string folded(std::string_view text);

class SongList {
 public:
  // Prepares the searchable text of every song of the table (after a channel was loaded).
  void index(const chart::SongTable& table);
  // The same for the songs appended to the table since.
  void index_added(const chart::SongTable& table);
  // The song numbers that hold every word of `search` and pass the filter, in the chosen
  // order (ties in the channel's order).
  std::vector<int> shown(const game::Game& game, std::string_view search) const;

 private:
  std::vector<std::string> texts_;  // per song: folded title, artist and step author
};

// The words a filter or order shows in the top bar ("Single 10-15 · by level"); empty
// when neither is chosen.
std::string song_list_summary(const game::SongListChoice& choice);

}  // namespace selection
