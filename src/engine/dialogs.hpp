#pragma once
// Dialogs drawn inside the game window: text entry, number entry, yes/no questions and
// message boxes. They answer through Object::async_dialog a frame after the player (or a
// test's script) answers: nothing waits for them, so the web page's frames go on.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/object.hpp"
#include "engine/types.hpp"

namespace engine {

class Graphics;
class Input;
class Assets;

// `password` is a text entry whose text is drawn masked.
enum class DialogKind { text, password, number, question, message };

// A password as it may be shown: one bullet per character, never the text itself.
std::string masked(const std::string& text);

struct DialogAnswer {
  bool ok = true;
  std::string text;
};

class Dialogs {
 public:
  // The id comes back in DialogEvent::id.
  int ask_text(const std::string& caption, const std::string& initial);
  int ask_password(const std::string& caption, const std::string& initial);
  int ask_number(const std::string& caption, double initial);
  int ask_question(const std::string& question);
  // A message box that does not stop the game.
  void show_message(const std::string& text);

  // Scripted answers for headless runs: each dialog that opens takes the next one.
  void script(DialogAnswer answer) { script_.push_back(std::move(answer)); }
  // Answers the dialog in front (tests, and the host's buttons and keys).
  void answer(const DialogAnswer& answer);
  bool open() const { return !open_.empty(); }
  // Whether Enter would press OK (Yes) rather than Cancel (No) on the dialog in front.
  bool ok_focused() const { return open_.empty() || open_.front().ok_focused; }
  std::optional<DialogKind> front_kind() const;
  int front_id() const { return open_.empty() ? 0 : open_.front().id; }
  const std::string& front_caption() const;
  // Captions and texts of every dialog opened so far, in order.
  const std::vector<std::string>& history() const { return history_; }

  // --- run by the engine ---
  // The text of the dialog in front as it stands ("" without one).
  const std::string& front_text() const;
  void handle_input(const Input& input, Graphics& graphics);
  std::vector<DialogEvent> take_async_answers();
  void draw(Graphics& graphics, Assets& assets);

 private:
  struct Dialog {
    int id;
    DialogKind kind;
    std::string caption;
    std::string text;
    double caption_height = 0;  // as last drawn: a long one makes the panel taller
    bool ok_focused = true;     // Enter presses OK (Yes), else Cancel (No)
  };
  int open_dialog(DialogKind kind, const std::string& caption, const std::string& initial);
  void finish(Dialog dialog, bool ok);
  Rect panel(const Graphics& graphics) const;
  Rect ok_button(const Graphics& graphics) const;
  Rect cancel_button(const Graphics& graphics) const;

  std::deque<Dialog> open_;
  std::deque<DialogAnswer> script_;
  std::vector<DialogEvent> async_answers_;
  std::vector<std::string> history_;
  int next_id_ = 1;
};

}  // namespace engine
