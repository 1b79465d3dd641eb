/*
 * Replays input written as text. Parsing turns each line that holds words into an event and gives
 * up at the first bad one, so a script is either complete or absent. Feeding walks a cursor
 * through the events, which must be in frame order, and passes them to the same host calls that
 * real input uses, or to the dialogs. It belongs between the input's begin_frame() and
 * end_of_events() if the events are to count in that frame.
 */
#include "engine/input_script.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "engine/core/files.hpp"
#include "engine/core/number_text.hpp"
#include "engine/dialogs.hpp"
#include "engine/input.hpp"

namespace engine {
namespace {

struct NamedKey {
  std::string_view name;
  Key key;
};

// Several spellings may lead to one key: left and right Shift, like left and right Ctrl, are not
// told apart.
constexpr NamedKey named_keys[] = {
    {"Return", keys::enter},        {"Enter", keys::enter},       {"Escape", keys::escape},
    {"Backspace", keys::backspace}, {"Tab", keys::tab},           {"Space", keys::space},
    {"Left", keys::left},           {"Right", keys::right},       {"Up", keys::up},
    {"Down", keys::down},           {"Delete", keys::delete_key}, {"Left Shift", keys::shift},
    {"Right Shift", keys::shift},   {"Left Ctrl", keys::control}, {"Right Ctrl", keys::control},
};

bool same_name(std::string_view a, std::string_view b) {
  // The form of std::equal that takes both ends also compares lengths, so "F" does not match "F5".
  // The casts are needed because std::tolower is undefined for negative char values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

template <class T>
bool read_number(const std::string& word, T& value) {
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, value);
  // The whole word must be used up: "12x" stops at the x and is refused, as is a number too large
  // for T.
  return ec == std::errc() && ptr == end;
}

// Overload resolution prefers this plain function for a double, so coordinates and times come here
// and whole numbers go to the template.
bool read_number(const std::string& word, double& value) { return whole_text_number(word, value); }

}  // namespace

std::optional<Key> key_from_name(std::string_view name) {
  // Letters and digits are their own key codes, so "z" becomes 'Z'. Any other single character,
  // such as ";", falls through to the displayed names at the end.
  if (name.size() == 1) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return Key(c);
  }
  for (const NamedKey& k : named_keys) {
    if (same_name(k.name, name)) return k.key;
  }
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    int n = 0;
    // "F5" gives n = 5 and so f1 + 4. "F13" fails the range check and goes on to the search below.
    if (read_number(std::string(name.substr(1)), n) && n >= 1 && n <= 12) return Key(keys::f1 + n - 1);
  }
  // The names the game shows for keys, as settings.dat stores them ("Keypad 5", ";", "Key 200").
  for (Key key = 0; key < keys::count; ++key) {
    if (same_name(key_name(key), name)) return key;
  }
  return std::nullopt;
}

std::optional<InputScript> InputScript::parse(std::string_view text, std::string& error) {
  InputScript script;
  std::istringstream lines{std::string(text)};
  std::string line;
  int number = 0;
  int64_t previous = 0;
  while (std::getline(lines, line)) {
    ++number;
    // The cut is made at the first # anywhere in the line, so the words of a text or type line
    // cannot contain one.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) continue;
    const auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(number) + ": " + what;
      return std::nullopt;
    };
    Event e;
    // The time within the frame, when a key, button or touch line ends in one.
    const bool timed_verb = words.size() > 1 && (words[1] == "key" || words[1] == "button" || words[1] == "touch");
    // The time is taken off before the words are counted, so the checks below need not allow for
    // it. Text lines are left out of this, and keep a last word that starts with @. "12 key down Z
    // @3.5" gives an offset of 3500 microseconds.
    if (timed_verb && words.back().size() > 1 && words.back()[0] == '@') {
      double ms = -1;
      if (!read_number(words.back().substr(1), ms) || ms < 0 || ms > 1000)
        return fail("'" + words.back() + "' is not a time within the frame (@ and 0 to 1000 milliseconds)");
      e.offset_micros = std::llround(ms * 1000);
      words.pop_back();
    }
    if (!read_number(words[0], e.frame) || e.frame < 0) return fail("a line starts with its frame number (0 or more)");
    // Equal frames are allowed and keep the order of their lines. A lower one is refused because
    // feed() stops at the first event that is still to come.
    if (e.frame < previous) return fail("frame " + words[0] + " comes before the frame of the line above");
    previous = e.frame;
    const std::string verb = words.size() > 1 ? words[1] : "";
    const std::string what = words.size() > 2 ? words[2] : "";
    if (verb == "key" && (what == "down" || what == "up")) {
      if (words.size() < 4) return fail("key " + what + " needs a key name");
      // Key names may contain spaces: "Left Shift" arrives as two words and is joined again with
      // single spaces.
      std::string name = words[3];
      for (std::size_t i = 4; i < words.size(); ++i) name += " " + words[i];
      auto key = key_from_name(name);
      if (!key) return fail("unknown key name '" + name + "'");
      e.kind = what == "down" ? Event::Kind::key_down : Event::Kind::key_up;
      e.key = *key;
    } else if (verb == "button" && (what == "down" || what == "up")) {
      // The button number travels in e.key, but it is not a key code and has no upper limit here.
      if (words.size() != 4 || !read_number(words[3], e.key) || e.key < 0)
        return fail("button " + what + " needs a button number (0 or more)");
      e.kind = what == "down" ? Event::Kind::button_down : Event::Kind::button_up;
    } else if (verb == "touch" && (what == "down" || what == "move")) {
      if (words.size() < 5 || words.size() > 6 || !read_number(words[3], e.x) || !read_number(words[4], e.y))
        return fail("touch " + what + " needs X Y [FINGER]");
      if (words.size() == 6 && !read_number(words[5], e.finger)) return fail("the finger is a whole number");
      e.kind = what == "down" ? Event::Kind::touch_down : Event::Kind::touch_move;
    } else if (verb == "touch" && what == "up") {
      if (words.size() > 4) return fail("touch up takes only [FINGER]");
      if (words.size() == 4 && !read_number(words[3], e.finger)) return fail("the finger is a whole number");
      e.kind = Event::Kind::touch_up;
    } else if (verb == "text" || verb == "type") {
      e.kind = verb == "text" ? Event::Kind::text : Event::Kind::typed;
      // Words are joined by one space each, however they were spaced in the file. With no words
      // the text is empty, which is accepted.
      for (std::size_t i = 2; i < words.size(); ++i) e.text += (i > 2 ? " " : "") + words[i];
    } else if (verb == "answer" && (what == "yes" || what == "no") && words.size() == 3) {
      e.kind = Event::Kind::answer;
      e.yes = what == "yes";
    } else {
      return fail(
          "expected 'key down|up NAME', 'button down|up N', 'touch down|move X Y [FINGER]', "
          "'touch up [FINGER]', 'text WORDS', 'type WORDS' or 'answer yes|no'");
    }
    script.events_.push_back(std::move(e));
  }
  return script;
}

std::optional<InputScript> InputScript::load(const std::string& path, std::string& error) {
  std::optional<std::string> text = read_file(path);
  if (!text) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  auto script = parse(*text, error);
  if (!script) error = path + ", " + error;
  return script;
}

void InputScript::feed(int64_t frame, Input& input, Dialogs& dialogs) {
  // Finds the finger's last position, adding one at 0, 0 for a finger not seen before. The
  // reference holds only until the next finger is added, so callers use it at once.
  const auto finger_at = [&](long finger) -> std::pair<double, double>& {
    for (auto& [id, where] : fingers_) {
      if (id == finger) return where;
    }
    fingers_.push_back({finger, {0, 0}});
    return fingers_.back().second;
  };
  // Comparing with <= delivers events of skipped frames late instead of losing them, and the
  // cursor hands out each event once.
  while (next_ < events_.size() && events_[next_].frame <= frame) {
    const Event& e = events_[next_++];
    switch (e.kind) {
      case Event::Kind::key_down:
      case Event::Kind::key_up:
        input.host_key(e.key, e.kind == Event::Kind::key_down, e.offset_micros);
        // Escape is the desktop's Back key, as in the window.
        if (e.key == keys::escape) input.host_key(keys::back, e.kind == Event::Kind::key_down, e.offset_micros);
        break;
      case Event::Kind::button_down:
      case Event::Kind::button_up:
        // Scripted buttons all belong to device 0 and share its set of held buttons.
        input.host_button(0, e.key, e.kind == Event::Kind::button_down, e.offset_micros);
        break;
      case Event::Kind::touch_down:
        finger_at(e.finger) = {e.x, e.y};
        input.host_touch_down(e.finger, e.x, e.y, e.offset_micros);
        break;
      case Event::Kind::touch_move:
        finger_at(e.finger) = {e.x, e.y};
        input.host_touch_move(e.finger, e.x, e.y, e.offset_micros);
        break;
      case Event::Kind::touch_up: {
        // The script gives no position for a lift, so the finger goes up where it last was.
        const auto [x, y] = finger_at(e.finger);
        input.host_touch_up(e.finger, x, y, e.offset_micros);
        break;
      }
      case Event::Kind::typed: input.host_text(e.text); break;
      case Event::Kind::text:
      case Event::Kind::answer: {
        // A text event always counts as a yes and carries its words; a yes or no answer carries
        // empty text.
        const DialogAnswer answer{e.kind == Event::Kind::text || e.yes, e.text};
        // An open dialog is answered at once; otherwise the answer is handed over for the next
        // one.
        if (dialogs.open()) {
          dialogs.answer(answer);
        } else {
          dialogs.script(answer);
        }
        break;
      }
    }
  }
}

}  // namespace engine
