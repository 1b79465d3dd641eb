#pragma once
// Timed input read from a text file, so that whole runs of the game can be driven without a
// person: one event a line, the frame number first (frame 0 is the first frame after
// start-up), `#` starts a comment. The events of a frame reach the input as if the player
// had made them during that frame.
//
//   F key down NAME | F key up NAME       key names as the window names them: Return,
//                                         Escape, Left, Right, Up, Down, Space, Tab, F5, Z...
//   F button down N | F button up N       button N of a controller (a dance mat)
//   F touch down X Y [FINGER]             design-surface units (960 x 540); finger 1 by default
//   F touch move X Y [FINGER]
//   F touch up [FINGER]
//
// A key, button or touch line may end in `@MS`: it happens MS milliseconds (decimals
// allowed) into its frame instead of as the frame reads its input.
//   F text WORDS...                       answers the next text or number dialog
//   F type WORDS...                       types the words, as the keyboard's letters do
//   F answer yes|no                       answers the next question
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.hpp"
#include "engine/types.hpp"

namespace engine {

class Input;
class Dialogs;

// The key of a key name ("Return", "Escape", "Z", "F5"); nothing for a name we do not know.
std::optional<Key> key_from_name(std::string_view name);

class InputScript {
 public:
  // Reads a script; on a bad line, nothing, with `error` naming the line and what is wrong.
  static std::optional<InputScript> parse(std::string_view text, std::string& error);
  static std::optional<InputScript> load(const std::string& path, std::string& error);

  // Hands the events of `frame` to the input and the dialogs.
  void feed(int64_t frame, Input& input, Dialogs& dialogs);
  // The frame of the last event (-1 for an empty script).
  int64_t last_frame() const { return events_.empty() ? -1 : events_.back().frame; }

 private:
  struct Event {
    enum class Kind { key_down, key_up, button_down, button_up, touch_down, touch_move, touch_up, text, typed, answer };
    int64_t frame = 0;
    Kind kind = Kind::key_down;
    Key key = 0;  // or the button
    int64_t offset_micros = as_read;  // as the frame reads it, unless the line gives @MS
    double x = 0, y = 0;
    long finger = 1;
    std::string text;
    bool yes = true;
  };
  std::vector<Event> events_;  // in frame order
  std::size_t next_ = 0;
  // Where each finger was last, for a touch that ends without a position.
  std::vector<std::pair<long, std::pair<double, double>>> fingers_;
};

}  // namespace engine
