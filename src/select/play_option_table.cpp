/*
 * Maps a row and entry number of the command window to labels, descriptions, on or off states and
 * changes of the play options. An entry number means its position in the list row_entries()
 * builds, and the other switches rely on that order, so a moved or added entry has to be changed
 * in each of them. Nothing is stored here: the options are passed in, and only apply_entry()
 * changes them. What the display row says is worked out through entry_on(), so the texts agree
 * with the marked entries.
 */
#include "select/play_option_table.hpp"

#include <cstdio>

#include "play/results.hpp"

namespace selection {
namespace {

// The position is the entry number that entry_on() and apply_entry() switch on, and display_texts
// follows the same order. A code added here needs a text at the same position and a case in both
// switches.
constexpr const char* display_codes[] = {"NB", "FD", "V", "AP", "HM", "VM"};
const EntryText display_texts[] = {
    {"No background", "plays on black"},
    {"No receptors", "the row the arrows rise to is not drawn"},
    {"Vanish", "arrows fade out on their way up"},
    {"Appear", "arrows fade in on their way up"},
    {"Landscape", "the usual wide screen"},
    {"Portrait", "single play on a tall screen"},
};

}  // namespace

std::vector<std::string> row_entries(OptionRow row, int noteskin_count) {
  switch (row) {
    // Entry 0 is the half step, which puts x1 to x8 at the entry number equal to their speed.
    case OptionRow::speed: return {"x0.5", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8"};
    case OptionRow::display: return {std::begin(display_codes), std::end(display_codes)};
    case OptionRow::judge: return {"EJ", "HJ"};
    case OptionRow::noteskin: {
      std::vector<std::string> skins;
      // A count of 0 still gives the one entry "0", so the row is not empty; a count of 3 gives
      // "0", "1" and "2".
      for (int k = 0; k < std::max(1, noteskin_count); ++k) skins.push_back(std::to_string(k));
      return skins;
    }
    case OptionRow::mirror: return {"MR"};
    case OptionRow::reset: return {"RESET"};
  }
  return {};
}

EntryText entry_text(OptionRow row, int entry) {
  switch (row) {
    case OptionRow::speed:
      if (entry == 0) return {"Speed +0.5", "adds half a step to the speed, up to x8"};
      return {"Speed x" + std::to_string(entry),
              entry == 1 ? std::string("arrows rise at the song's own pace")
                         : "arrows rise " + std::to_string(entry) + " times as fast, further apart"};
    case OptionRow::display:
      // A number outside the table falls through to the empty text at the end.
      if (entry >= 0 && entry < static_cast<int>(std::size(display_texts))) return display_texts[entry];
      break;
    case OptionRow::judge:
      return entry == 1 ? EntryText{"Hard judgement", "every timing window is narrower"}
                        : EntryText{"Normal judgement", "the usual timing windows"};
    case OptionRow::noteskin:
      return {entry == 0 ? std::string("Built-in noteskin") : "Noteskin " + std::to_string(entry),
              "how the arrows look"};
    case OptionRow::mirror: return {"Mirror", "the chart's left and right change places"};
    case OptionRow::reset: return {"Reset all options", "every option back to its default"};
  }
  return {};
}

std::optional<bool> entry_on(const game::PlayOptions& o, OptionRow row, int entry) {
  using game::Appearance;
  switch (row) {
    case OptionRow::speed:
      if (entry == 0) return std::nullopt;
      // Compared as numbers, so at speed 2.5 no entry of the row is on.
      return o.note_speed == entry;
    case OptionRow::display:
      switch (entry) {
        case 0: return o.hide_background;
        case 1: return o.hide_receptors;
        case 2: return o.appearance == Appearance::vanish;
        case 3: return o.appearance == Appearance::appear;
        case 4: return !o.portrait;
        case 5: return o.portrait;
      }
      return std::nullopt;
    // Entry 1 is on for hard judging, entry 0 for any other.
    case OptionRow::judge: return (o.judging == game::Judging::hard) == (entry == 1);
    case OptionRow::noteskin: return o.noteskin == entry;
    case OptionRow::mirror: return o.mirror;
    case OptionRow::reset: return std::nullopt;
  }
  return std::nullopt;
}

std::string row_state(const game::PlayOptions& o, OptionRow row) {
  switch (row) {
    case OptionRow::speed: return "Speed x" + speed_text(o.note_speed);
    case OptionRow::display: {
      std::string state;
      // One of the two orientations is on, so the text is not empty. Hidden background, vanish and
      // landscape give "No background, Vanish, Landscape".
      for (int entry = 0; entry < static_cast<int>(std::size(display_codes)); ++entry)
        if (entry_on(o, row, entry).value_or(false)) state += (state.empty() ? "" : ", ") + entry_text(row, entry).name;
      return state;
    }
    case OptionRow::judge: return entry_text(row, o.judging == game::Judging::hard ? 1 : 0).name;
    case OptionRow::noteskin: return entry_text(row, o.noteskin).name;
    case OptionRow::mirror: return o.mirror ? "Mirror on" : "Mirror off";
    case OptionRow::reset: return entry_text(row, 0).description;
  }
  return {};
}

std::optional<std::string> apply_entry(game::PlayOptions& o, OptionRow row, int entry) {
  using game::Appearance;
  switch (row) {
    case OptionRow::speed:
      if (entry == 0) {
        // From 7.5 the step leads to 8, and at 8 it does nothing.
        if (o.note_speed < 8) o.note_speed += 0.5;
      } else if (entry >= 1 && entry <= 8) {
        o.note_speed = entry;
      }
      return std::nullopt;
    case OptionRow::display:
      switch (entry) {
        case 0:
          o.hide_background = !o.hide_background;
          return o.hide_background ? std::optional<std::string>("NB") : std::nullopt;
        case 1:
          o.hide_receptors = !o.hide_receptors;
          return o.hide_receptors ? std::optional<std::string>("FD") : std::nullopt;
        case 2:
          // Vanish and appear share one field, so choosing one puts the other out, and choosing
          // the one in force goes back to none.
          o.appearance = o.appearance == Appearance::vanish ? Appearance::none : Appearance::vanish;
          return std::nullopt;
        case 3:
          o.appearance = o.appearance == Appearance::appear ? Appearance::none : Appearance::appear;
          return std::nullopt;
        // An orientation is chosen, not switched, so its label comes back even when it was already
        // in force.
        case 4: o.portrait = false; return "HM";
        case 5: o.portrait = true; return "VM";
      }
      return std::nullopt;
    case OptionRow::judge: o.judging = entry == 1 ? game::Judging::hard : game::Judging::normal; return std::nullopt;
    case OptionRow::noteskin: o.noteskin = entry; return std::nullopt;
    case OptionRow::mirror: o.mirror = !o.mirror; return std::nullopt;
    // The whole struct is replaced, fields without a row included, and the label returned is the
    // one fresh options hold.
    case OptionRow::reset: o = game::PlayOptions{}; return o.status_label;
  }
  return std::nullopt;
}

std::string next_status_label(const std::string& current, const game::PlayOptions& o) {
  return play::next_status_label(current, o.hide_background, o.hide_receptors, o.portrait);
}

std::string speed_text(double speed) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", speed);
  return text;
}

std::vector<std::string> active_option_labels(const game::PlayOptions& o) {
  // Speed and judgement are present whatever is chosen. Speed 2.5, hard judging, hidden receptors,
  // portrait and mirror give "2.5", "HJ", "FD", "VM", "MR".
  std::vector<std::string> labels{speed_text(o.note_speed), o.judging == game::Judging::hard ? "HJ" : "EJ"};
  for (int entry = 0; entry < static_cast<int>(std::size(display_codes)); ++entry)
    if (entry_on(o, OptionRow::display, entry).value_or(false)) labels.emplace_back(display_codes[entry]);
  if (o.mirror) labels.emplace_back("MR");
  return labels;
}

}  // namespace selection
