/*
 * Keeps a queue of dialogs, of which only the one in front is drawn and takes input. Opening a
 * dialog appends it to the queue or, when a scripted answer is waiting, finishes it at once.
 * Player input and direct answers both take the front dialog out of the queue, and all ways end in
 * finish(), whose events stay here until take_async_answers() collects them. Drawing also measures
 * the wrapped caption and stores its height in the dialog; the panel, and with it the buttons'
 * places for drawing and for touches, is computed from that height.
 */
#include "engine/dialogs.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "engine/assets.hpp"
#include "engine/core/ini.hpp"
#include "engine/core/log.hpp"
#include "engine/core/utf8.hpp"
#include "engine/graphics.hpp"
#include "engine/input.hpp"

namespace engine {
namespace {

// Where a caption starts below the panel's top, and the room the buttons take below it.
constexpr double caption_top = 22;
// The buttons begin 62 above the panel's bottom, so 72 leaves a gap of 10 between them and the
// caption.
constexpr double space_below_caption = 72;

// The kinds whose text the player edits. Their panel keeps a fixed height, since the entry field
// sits at a fixed place in it.
bool is_entry(DialogKind kind) {
  return kind == DialogKind::text || kind == DialogKind::password || kind == DialogKind::number;
}

}  // namespace

std::string masked(const std::string& text) {
  std::string bullets;
  for (std::size_t k = count_chars(text); k > 0; --k) bullets += "\u2022";
  return bullets;
}

int Dialogs::ask_password(const std::string& caption, const std::string& initial) {
  return open_dialog(DialogKind::password, caption, initial);
}

int Dialogs::ask_text(const std::string& caption, const std::string& initial) {
  return open_dialog(DialogKind::text, caption, initial);
}

// The number is edited as text like any other entry and is read back as a number only in finish().
int Dialogs::ask_number(const std::string& caption, double initial) {
  return open_dialog(DialogKind::number, caption, number_text(initial));
}

int Dialogs::ask_question(const std::string& question) {
  return open_dialog(DialogKind::question, question, "");
}

void Dialogs::show_message(const std::string& text) { open_dialog(DialogKind::message, text, ""); }

int Dialogs::open_dialog(DialogKind kind, const std::string& caption, const std::string& initial) {
  int id = next_id_++;
  history_.push_back(caption);
  log_line("dialog: " + caption);
  Dialog dialog{id, kind, caption, initial};
  // A scripted dialog never enters open_, so it is neither drawn nor given input. Its event is
  // only queued here, so the caller has the returned id before the event can be collected. A
  // message box uses up a scripted answer too, though it yields no event.
  if (!script_.empty()) {
    DialogAnswer answer = script_.front();
    script_.pop_front();
    dialog.text = answer.text;
    finish(std::move(dialog), answer.ok);
    return id;
  }
  open_.push_back(std::move(dialog));
  return id;
}

std::optional<DialogKind> Dialogs::front_kind() const {
  if (open_.empty()) return std::nullopt;
  return open_.front().kind;
}

// The empty static gives the reference something to point at when no dialog is open. Otherwise the
// reference lasts only until the front dialog is answered.
const std::string& Dialogs::front_caption() const {
  static const std::string none;
  return open_.empty() ? none : open_.front().caption;
}

const std::string& Dialogs::front_text() const {
  static const std::string none;
  return open_.empty() ? none : open_.front().text;
}

void Dialogs::answer(const DialogAnswer& answer) {
  if (open_.empty()) return;
  Dialog dialog = std::move(open_.front());
  open_.pop_front();
  // A question keeps the empty text it was opened with, whatever text the answer carries.
  if (is_entry(dialog.kind)) dialog.text = answer.text;
  finish(std::move(dialog), answer.ok);
}

void Dialogs::finish(Dialog dialog, bool ok) {
  if (dialog.kind == DialogKind::message) return;  // nobody waits for a message box
  DialogEvent event;
  event.id = dialog.id;
  event.ok = ok;
  event.text = dialog.text;
  // Filled for every kind. atof reads as far as the text looks like a number: "12.5" gives 12.5,
  // "1-2" gives 1, and "-" or an empty text gives 0.
  event.number = std::atof(dialog.text.c_str());
  async_answers_.push_back(std::move(event));
}

std::vector<DialogEvent> Dialogs::take_async_answers() {
  std::vector<DialogEvent> answers;
  // The swap empties the member, so each event is handed out once.
  answers.swap(async_answers_);
  return answers;
}

Rect Dialogs::panel(const Graphics& graphics) const {
  // A long message or question makes the panel taller, as far as the screen allows.
  double w = std::min(620.0, graphics.width() - 40.0), h = 220;
  // caption_height is 0 until draw() has measured the caption, so the height starts at 220. A
  // caption 200 high then needs 200 + 22 + 72 = 294, while one 24 high needs only 118 and stays at
  // 220.
  if (!open_.empty() && !is_entry(open_.front().kind)) {
    h = std::clamp(open_.front().caption_height + caption_top + space_below_caption, h, graphics.height() - 20.0);
  }
  double x = (graphics.width() - w) / 2, y = (graphics.height() - h) / 2;
  return Rect{x, y, x + w, y + h};
}

Rect Dialogs::ok_button(const Graphics& graphics) const {
  Rect p = panel(graphics);
  bool single = !open_.empty() && open_.front().kind == DialogKind::message;
  // With two buttons, OK mirrors Cancel: on a panel 620 wide, Cancel spans 40 to 220 and OK 400 to
  // 580, counted from the left edge.
  double cx = single ? (p.x1 + p.x2) / 2 : p.x2 - 130;
  return Rect{cx - 90, p.y2 - 62, cx + 90, p.y2 - 18};
}

Rect Dialogs::cancel_button(const Graphics& graphics) const {
  Rect p = panel(graphics);
  return Rect{p.x1 + 40, p.y2 - 62, p.x1 + 220, p.y2 - 18};
}

void Dialogs::handle_input(const Input& input, Graphics& graphics) {
  if (open_.empty()) return;
  Dialog& dialog = open_.front();
  if (is_entry(dialog.kind)) {
    // In the order typed: a Backspace after a letter of the same frame erases that letter.
    const auto put = [&](const std::string& text) {
      for (char c : text) {
        // Filters single characters, not the number as a whole, so "1-2" can be typed. The cast is
        // needed because isdigit is undefined for negative char values, which bytes of UTF-8 text
        // can be.
        if (dialog.kind == DialogKind::number && !(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.'))
          continue;
        dialog.text.push_back(c);
      }
    };
    for (const TextEdit& edit : input.text_edits()) {
      switch (edit.kind) {
        case TextEdit::Kind::typed: put(edit.text); break;
        case TextEdit::Kind::erased: drop_last_char(dialog.text); break;
        case TextEdit::Kind::replaced:
          dialog.text.clear();
          // The new text passes through the same filter, so a number entry cannot gain letters
          // this way.
          put(edit.text);
          break;
      }
    }
  }
  // Two buttons: the arrows and Tab move the focus between them, Enter presses the one
  // focused, Escape is always No (Cancel). Y and N answer a question directly.
  if (dialog.kind != DialogKind::message) {
    for (Key key : {keys::left, keys::right, keys::up, keys::down, keys::tab}) {
      // Each key toggles by itself, so two of them pressed in one frame leave the focus where it
      // was.
      if (input.key_pressed(key)) dialog.ok_focused = !dialog.ok_focused;
    }
  }
  bool confirm = false, cancel = input.key_pressed(keys::escape);
  if (input.key_pressed(keys::enter)) (dialog.ok_focused ? confirm : cancel) = true;
  if (dialog.kind == DialogKind::question) {
    confirm = confirm || input.key_pressed('Y');
    cancel = cancel || input.key_pressed('N');
  }
  for (const Touch& t : input.touches()) {
    if (!t.released) continue;
    if (ok_button(graphics).contains(t.x, t.y)) confirm = true;
    if (dialog.kind != DialogKind::message && cancel_button(graphics).contains(t.x, t.y)) cancel = true;
  }
  // OK wins when both were pressed in one frame. answer() removes the dialog from the queue, so
  // the `dialog` reference must not be used after it; the text is copied into the answer first.
  if (confirm) {
    answer(DialogAnswer{true, dialog.text});
  } else if (cancel) {
    answer(DialogAnswer{dialog.kind == DialogKind::message, dialog.text});
  }
}

void Dialogs::draw(Graphics& graphics, Assets& assets) {
  if (open_.empty()) return;
  Dialog& dialog = open_.front();
  const Font& font = assets.font(graphics, "font_text");
  Rect screen{0, 0, double(graphics.width()), double(graphics.height())};
  graphics.draw_rect(screen, black, 0.6);
  Rect p = panel(graphics);
  graphics.draw_rect_gradient(p, Color::rgb(0x1d2440), Color::rgb(0x0c0f1c), 0.97);
  graphics.draw_rect_outline(p, Color::rgb(0x39d0ff));
  double cx = (p.x1 + p.x2) / 2;
  // Long captions (a message with a folder's path in it, the server's news) wrap at the
  // panel's width; what the screen cannot hold ends in "...".
  const double line_height = graphics.text_height(font);
  const std::vector<std::string> lines = graphics.layout_text(font, dialog.caption, p.x2 - p.x1 - 40).lines;
  // Counts the lines that did not fit as well, so that the next panel can grow to hold them.
  dialog.caption_height = line_height * double(lines.size());
  const double last_y = is_entry(dialog.kind) ? p.y1 + 70 : p.y2 - space_below_caption;
  double line_y = p.y1 + caption_top;
  for (std::size_t i = 0; i < lines.size() && line_y + line_height <= last_y + 0.5; ++i) {
    const bool cut = i + 1 < lines.size() && line_y + 2 * line_height > last_y + 0.5;
    graphics.draw_text(font, cx, line_y, cut ? lines[i] + "..." : lines[i], HAlign::center, VAlign::top, white);
    line_y += line_height;
  }
  if (is_entry(dialog.kind)) {
    const std::string shown = dialog.kind == DialogKind::password ? masked(dialog.text) : dialog.text;
    Rect field{p.x1 + 40, p.y1 + 70, p.x2 - 40, p.y1 + 112};
    graphics.draw_rect(field, Color::rgb(0x05070d));
    graphics.draw_rect_outline(field, Color::rgb(0x5a6a9a));
    graphics.draw_text(font, field.x1 + 10, (field.y1 + field.y2) / 2, shown + "_", HAlign::left, VAlign::middle,
                       white);
  }
  // The focused button is lit and framed; the other one is dimmed.
  auto button = [&](Rect r, const std::string& label, bool focused) {
    if (focused) {
      graphics.draw_rect_gradient(r, Color::rgb(0x5fb4ff), Color::rgb(0x2466d0));
      for (double grow : {3.0, 4.0})
        graphics.draw_rect_outline({r.x1 - grow, r.y1 - grow, r.x2 + grow, r.y2 + grow}, Color::rgb(0xffe14d));
    } else {
      graphics.draw_rect_gradient(r, Color::rgb(0x24406e), Color::rgb(0x142442));
    }
    graphics.draw_text(font, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2, label, HAlign::center, VAlign::middle,
                       focused ? white : Color::rgb(0xa8b4d0));
  };
  const bool question = dialog.kind == DialogKind::question;
  const bool single = dialog.kind == DialogKind::message;
  button(ok_button(graphics), question ? "Yes" : "OK", single || dialog.ok_focused);
  if (!single) button(cancel_button(graphics), question ? "No" : "Cancel", !dialog.ok_focused);
}

}  // namespace engine
