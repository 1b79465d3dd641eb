#pragma once
// Note letters. A chart row may give a note an appearance and a fake flag with a brace
// group such as "{2|v|0}": its first, third and fifth characters are the note type (1 tap,
// 2 hold head, 3 hold tail, M mine), the appearance (v vanish, s sudden, h hidden,
// n normal) and the fake flag (0 real, 1 fake). Each group becomes one letter, so that a
// row holds exactly one character per panel.
#include <string>
#include <string_view>

namespace chart {

// The letter classes of rows, for the stream builder, judgement and the bot alike.
namespace letters {
// The note characters a chart file writes: nothing, tap, hold head, tail, roll head, mine,
// fake tap. Any other character of a row (outside brace groups) is read as "0".
inline constexpr std::string_view in_files = "01234MF";
// Every letter a row of the stream may start with: the file's, the brace-group letters and
// the hold body "-".
inline constexpr std::string_view in_stream = "01234MFABCDEGHIJKLNOPQRSTUVWXY-";
// Heads and tails that make a hold: the head's position is remembered, the tail ends it.
inline constexpr std::string_view hold_heads = "24BELNW";
inline constexpr std::string_view hold_tails = "3CGOPX";
// Judgement: the taps, the mines, the cells a press takes besides the plain tap "1" (which
// it takes only while nothing else was judged in the frame), the cells taken by holding,
// the cells missed when they pass, and the cells no input takes (what a complete row may
// still hold).
inline constexpr std::string_view taps = "1AJS";
inline constexpr std::string_view mines = "MHQV";
inline constexpr std::string_view pressed = "AJSMHQVI";
inline constexpr std::string_view held = "2-43TU";
inline constexpr std::string_view missed = "1234AJSTU";
inline constexpr std::string_view untaken = "0FMHQVDKIRY";
}  // namespace letters

// True when the cell is one of the letters of the class (never for "\0").
inline bool is_one_of(char cell, std::string_view letter_class) {
  return cell != '\0' && letter_class.find(cell) != std::string_view::npos;
}

// The letter of one group from its three characters. Groups the table does not name
// become their plain letter (1 2 3 M) when real and normal, their fake letter (F W X Y)
// when fake and normal, and "0" (no note) otherwise; a hidden fake note is "0" too.
char brace_group_letter(std::string_view type, std::string_view appearance, std::string_view fake);

// Replaces every brace group of the row, left to right. A "{" without a closing "}" ends
// the row: it and everything after it become one "0", so the remaining panels are empty.
// A carriage return at the row's end is kept.
std::string appearance_letters_of(std::string_view row);

// The letters left on a measure object's rows once its holds are made: the real hold
// heads "B" "L" become "2", the real tails "C" "O" become "3", the fake hold letters
// "E" "N" "W" "G" "P" "X" become "0".
void clear_appearance_letters(std::string& row);

}  // namespace chart
