#pragma once
// The rows of the command window, what each entry is called and does to the play options,
// and which entries are on.
#include <optional>
#include <string>
#include <vector>

#include "game/play_options.hpp"

namespace selection {

// The last row is no option: its one entry puts every option back to its default.
enum class OptionRow { speed, display, judge, noteskin, mirror, reset };
inline constexpr int option_row_count = 6;

// The entries' labels of a row; the noteskin row has one entry per noteskin (its labels are
// the noteskins' numbers, the window shows their note pictures instead).
std::vector<std::string> row_entries(OptionRow row, int noteskin_count);

// What the window says of an entry: its full name ("No background") and a line on what it
// does ("plays on black").
struct EntryText {
  std::string name, description;
};
EntryText entry_text(OptionRow row, int entry);

// Whether the entry is in force: a switch that is on, or the chosen one of a choice.
// Nothing for an entry that only acts (the +0.5 step of the speed, the reset).
std::optional<bool> entry_on(const game::PlayOptions& options, OptionRow row, int entry);

// What is in force in a row, in words ("No background, Vanish"), as the window shows it
// under the row's title.
std::string row_state(const game::PlayOptions& options, OptionRow row);

// Applies entry `entry` of the row. When it changes what the options column's rotating
// label should show first ("NB" or "FD" turned on, "HM", "VM"), that label is returned.
std::optional<std::string> apply_entry(game::PlayOptions& options, OptionRow row, int entry);

// The next item of the rotating label after `current`, among NB (while the background is
// hidden), FD (while the receptors are) and the orientation's HM or VM, which is always on.
std::string next_status_label(const std::string& current, const game::PlayOptions& options);

// The speed as the options column shows it: one decimal ("1.0", "2.5").
std::string speed_text(double speed);

// The short labels of every option in force, in the rows' order, for the column beside
// the level choice: speed, judgement, then each display option, then "MR". The noteskin,
// which the column shows as a picture, is not among them.
std::vector<std::string> active_option_labels(const game::PlayOptions& options);

}  // namespace selection
