// A play submitted for the boards, judged again by the server: its replay is read within
// the server's limits and played through the rules of play on the song file, and the
// counts and score that come out are compared with the ones the replay claims. The
// refusals are the texts the game shows on its results ("Not ranked: ...").
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "rules/replay.hpp"

namespace pellomira::server {

// What a submission may hold: a song file of 1 MB, a replay of half an hour at 60 frames
// a second (or 7.5 minutes at 240), a few events a frame.
inline constexpr std::size_t max_song_file_bytes = 1 << 20;
inline constexpr std::size_t max_replay_frames = 108'000;
inline constexpr std::size_t max_frame_events = 40;
// Judging one replay takes at most this long.
inline constexpr std::chrono::seconds judging_time_limit{2};

// The replay of a submission's text, within the limits above; `refusal` says why not.
std::optional<rules::Replay> read_submitted_replay(const std::string& text, std::string& refusal);

struct JudgedPlay {
  std::string refusal;  // empty when the replay gives what it claims
  std::string chart;    // the chart's identity
  std::string grade;    // "F" for a failed stage
  double score = 0;     // as the boards and records count it (doubled for the hard judgement)
  double play_score = 0;  // as the profile's total counts it
};

// Plays the replay on the song file's bytes (whose digest the caller checked) and compares.
JudgedPlay judge_submission(const rules::Replay& replay, const std::string& song_file);

// The song's title, artist and step author as its file gives them.
struct SongFields {
  std::string title, artist, stepmaker;
};
SongFields song_fields(const std::string& song_file, const std::string& digest);

}  // namespace pellomira::server
