/*
 * Reads a submitted replay within size limits, then plays it again on the song file and compares
 * the outcome with its claims. The two steps are separate calls: the caller passes the replay from
 * the first to the second. A failed check is returned as a refusal text, and grade and scores are
 * filled in only when there is none, so the refusal must be looked at first.
 */
#include "scores/play_judging.hpp"

#include "chart/chart_identity.hpp"
#include "chart/chart_loading.hpp"
#include "chart/sm_conversion.hpp"
#include "chart/song_header.hpp"
#include "chart/text_conventions.hpp"

namespace pellomira::server {
namespace {

// The song file's name in messages: the server knows the song by its digest only.
std::string file_name(const rules::Replay& replay) { return replay.song_digest + ".ssc"; }

std::string score_text(double score) { return chart::string_thousand(score, ","); }

// The score is a double compared without tolerance, so the replay must carry it exactly.
bool same_counts(const rules::Counters& a, const rules::Counters& b) {
  return a.perfect == b.perfect && a.great == b.great && a.good == b.good && a.bad == b.bad && a.miss == b.miss &&
         a.max_combo == b.max_combo && a.score == b.score;
}

}  // namespace

std::optional<rules::Replay> read_submitted_replay(const std::string& text, std::string& refusal) {
  engine::Checked<rules::Replay> read = rules::read_replay(text);
  // Taken before the replay is moved out of `read`. It is shown only when no replay is left, and
  // the limits below replace it with their own reason.
  std::string why = read.reason();
  std::optional<rules::Replay> replay;
  if (read) replay = std::move(*read);
  if (replay && replay->frames.size() > max_replay_frames) {
    why = "it is longer than " + std::to_string(max_replay_frames) + " frames";
    replay.reset();
  }
  if (replay) {
    for (const rules::ReplayFrame& frame : replay->frames) {
      if (frame.events.size() <= max_frame_events) continue;
      why = "a frame has more than " + std::to_string(max_frame_events) + " panel events";
      // This destroys the frames the loop is walking over, so the break must follow.
      replay.reset();
      break;
    }
  }
  if (!replay) refusal = "Not ranked: this is not a replay (" + why + ").";
  return replay;
}

JudgedPlay judge_submission(const rules::Replay& replay, const std::string& song_file) {
  JudgedPlay judged;
  const std::string path = file_name(replay);
  const std::string text = chart::song_file_text(song_file, path);
  const chart::SongHeader song = chart::read_song_header(text, path, replay.song_digest);
  const auto locator = chart::chart_locator(song, replay.style, replay.chart);
  if (!locator) {
    judged.refusal = "Not ranked: the song has no such chart (" + chart::missing_chart_message(song, replay.style, replay.chart) + ").";
    return judged;
  }
  // Set before the judging, so that a later refusal still tells which chart was played; only a
  // missing chart leaves it empty.
  judged.chart = chart::chart_identity(text, *locator, replay.style);
  const auto deadline = std::chrono::steady_clock::now() + judging_time_limit;
  // The callback turns false once the deadline has passed. Reading the song and finding the chart
  // happen before the clock starts and do not count towards it.
  const engine::Checked<rules::Result> result = rules::judge_replay(
      replay, song_file, path, [&] { return std::chrono::steady_clock::now() < deadline; });
  if (!result) {
    judged.refusal = "Not ranked: " + result.reason() + ".";
    return judged;
  }
  if (!same_counts(result->counters, replay.counters)) {
    // Differing scores are named with both numbers; with equal scores the difference lies in the
    // judgement counts or the combo.
    judged.refusal = result->counters.score != replay.counters.score
                         ? "Not ranked: this replay gives " + score_text(result->counters.score) + ", not " +
                               score_text(replay.counters.score)
                         : "Not ranked: this replay gives other judgements than it claims";
    return judged;
  }
  // A failed stage keeps its scores and loses only the computed grade.
  judged.grade = replay.end == rules::PlayEnd::failed ? "F" : result->grade;
  judged.score = result->final_score;
  judged.play_score = result->counters.score;
  return judged;
}

// The digest only names the file and is passed to the header reader; it is not compared with the
// bytes here.
SongFields song_fields(const std::string& song_file, const std::string& digest) {
  const std::string path = digest + ".ssc";
  const chart::SongHeader song = chart::read_song_header(chart::song_file_text(song_file, path), path, digest);
  return {song.title, song.artist, song.credit};
}

}  // namespace pellomira::server
