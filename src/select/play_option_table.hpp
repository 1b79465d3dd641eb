#pragma once
// The rows of the command window and what applying each entry does to the play options.
#include <optional>
#include <string>
#include <vector>

#include "game/play_options.hpp"

namespace selection {

enum class OptionRow { speed, display, judge, noteskin, mirror };
inline constexpr int option_row_count = 5;

// The entries' labels of a row; the noteskin row has one entry per noteskin (its labels are
// the noteskins' names, the window shows their note pictures instead).
std::vector<std::string> row_entries(OptionRow row, int noteskin_count);

// Applies entry `entry` of the row. When it changes what the options column's rotating
// label should show first ("NB" or "FD" turned on, "HM", "VM"), that label is returned.
std::optional<std::string> apply_entry(game::PlayOptions& options, OptionRow row, int entry);

// The next item of the rotating label after `current`, among NB (while the background is
// hidden), FD (while the receptors are) and the orientation's HM or VM, which is always on.
std::string next_status_label(const std::string& current, const game::PlayOptions& options);

// The speed as the options column shows it: one decimal ("1.0", "2.5").
std::string speed_text(double speed);

}  // namespace selection
