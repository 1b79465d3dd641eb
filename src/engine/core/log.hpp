#pragma once
// The game's one debug log: every line goes to stderr and, once a log file is set, is
// appended to that file as well. Safe to call from any thread; it never throws.
#include <string>
#include <string_view>

namespace engine {

void log_line(std::string_view line);

// Appends every later line to this file too (an empty path stops that). A file that
// cannot be opened or written is reported once on stderr; logging to stderr goes on.
void set_log_file(const std::string& path);

// Whether lines go to stderr (they do unless a program says otherwise, as the chart tool
// does: its stderr is for the chart author's messages only).
void set_log_to_stderr(bool on);

}  // namespace engine
