#pragma once
// The frame timers of the song wheel.
namespace selection::timers {

inline constexpr int timeout = 0;           // the time limit's seconds
inline constexpr int reveal = 1;            // the level overview's cells appear one by one
inline constexpr int preview = 2;           // the music preview starts
inline constexpr int preview_fade_out = 3;  // the preview fades out after the song's sample length
inline constexpr int repeat_next = 4;       // the hold-repeat of the down-right panel
inline constexpr int repeat_previous = 5;   // and of the down-left one

}  // namespace selection::timers
