#pragma once
// The song wheel's search line: letters typed while browsing open it over the top bar, and
// the songs shown are those holding every word typed. Backspace erases a letter, Enter
// closes the line keeping its words, Escape clears them; the arrow keys still move through
// what was found.
#include <string>

#include "engine/engine.hpp"
#include "select/panel_input.hpp"

namespace selection {

class SearchLine {
 public:
  static constexpr std::size_t longest = 64;

  // What the line did with a frame's keys.
  struct Keys {
    bool taken = false;    // the line took them: the panels do not act
    bool changed = false;  // the words changed: the songs shown follow
    bool arrows = false;   // the arrow keys move through what was found
  };
  Keys read(engine::Engine& engine, const PanelInput& panels);

  // Open while the player types; the words stay after Enter.
  bool open() const { return open_; }
  const std::string& words() const { return words_; }
  // The line over the top bar at `bar_y`, with the count of the songs found.
  void draw(engine::Engine& engine, engine::Graphics& g, double bar_y, int songs) const;

 private:
  std::string words_;
  bool open_ = false;
};

}  // namespace selection
