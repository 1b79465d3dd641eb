/*
 * Records a play's settings when it starts, adds its result when it ends, and keeps it as a file.
 * start_recording fills the recording in the play state and keep_replay completes and writes that
 * same object, so the first must run before the second. Each kept play goes to the "last" folder,
 * which is pruned, and may also replace the chart's single file in "best". load_replay reads such
 * a file back and accepts it only while the chart file still has the recorded digest.
 */
#include "play/replay_files.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "engine/core/md5.hpp"
#include "game/game.hpp"

namespace play {
namespace {

constexpr const char* replay_extension = ".pmr";

// A name that sorts in the order the plays ended: 20251226-021530-123456.pmr.
std::string time_name() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const long micros =
      static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char name[64];
  // The zero padding gives each field a fixed width, so comparing names as text compares times;
  // prune_last_plays relies on this.
  std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d-%06ld%s", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, micros, replay_extension);
  return name;
}

// Only the newest `kept_last_plays` replays stay in the folder.
void prune_last_plays(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == replay_extension) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  // Oldest names come first, so deletion starts at the front. Adding on the left avoids an
  // unsigned wrap when there are fewer files than the limit: with a limit of 3, five files lose
  // indexes 0 and 1, and two files lose none.
  for (std::size_t i = 0; i + kept_last_plays < files.size(); ++i) {
    if (!std::filesystem::remove(files[i], error))
      engine::log_line("replays: cannot remove the old replay " + files[i].string() + ": " + error.message());
  }
}

// Doubles a hard play for comparison only; the counters in the file stay as played. A hard 60000
// counts as 120000 and so beats a normal 110000.
double record_score(const rules::Replay& replay) {
  return replay.judging == rules::Judging::hard ? replay.counters.score * 2 : replay.counters.score;
}

// The best play of the chart so far: this one, unless the kept one scored at least as much.
bool beats_kept_best(const rules::Replay& replay, const std::string& best_path) {
  const std::optional<std::string> kept = engine::read_file(best_path);
  if (!kept) return true;
  const engine::Checked<rules::Replay> best = rules::read_replay(*kept);
  // A kept file that no longer parses counts as beaten, so a damaged best is replaced by the next
  // play.
  return !best || record_score(replay) > record_score(*best);
}

}  // namespace

void start_recording(game::Game& g) {
  rules::Replay& r = g.play.recording;
  // Clears what the previous play left, since some fields below are set only when their lookup
  // succeeds.
  r = rules::Replay{};
  r.game_version = PELLOMIRA_VERSION;
  // A negative selection becomes 0 before the cast, which would otherwise turn it into a huge
  // index.
  const auto channel = static_cast<std::size_t>(std::max(0, g.selection.channel));
  const auto song = static_cast<std::size_t>(std::max(0, g.selection.song));
  if (const chart::SongEntry* entry = g.song_table.find(song)) r.song_digest = entry->digest;
  if (channel < g.library.channel_songs.size() && song < g.library.channel_songs[channel].size())
    r.song_file = g.library.channel_songs[channel][song];
  r.style = static_cast<int>(g.selection.style);
  r.chart = static_cast<std::size_t>(std::max(0, g.selection.chart));
  r.judging = g.options.judging;
  r.speed_option = g.options.note_speed;
  r.portrait = game::portrait_play(g);
  r.break_stage = g.settings.break_stage;
  r.song_offset_ms = g.settings.song_offset_ms;
  // Copied here, so the run's flag must be settled before recording starts; keep_replay tests this
  // copy to keep the bot out of "best".
  r.autoplay = g.play.run.autoplay;
}

// Returns the path of the copy in "last", or an empty string when none was written; a failure to
// update "best" does not change the result.
std::string keep_replay(game::Game& g, rules::PlayEnd end) {
  game::PlayState& p = g.play;
  if (p.run.replay || !p.rules) return "";  // a replay played back keeps nothing
  rules::Replay& r = p.recording;
  r.end = end;
  r.counters = p.rules->counters();
  const std::string text = rules::replay_text(r);
  const std::filesystem::path folder = g.paths.replays_folder();
  std::error_code error;
  std::filesystem::create_directories(folder / "last", error);
  std::filesystem::create_directories(folder / "best", error);
  if (error) {
    engine::log_line("replays: cannot make the folder " + folder.string() + ": " + error.message());
    return "";
  }
  const std::string last = (folder / "last" / time_name()).string();
  if (!engine::write_file_atomic(last, text)) return "";
  engine::log_line("replays: kept " + last);
  prune_last_plays(folder / "last");
  // The bot's plays are not the player's best.
  if (!r.autoplay) {
    // One file per song digest, style and chart, so style 2 with chart 3 ends in "-double-3.pmr"
    // and a better play overwrites it.
    const std::string best = (folder / "best" /
                              (r.song_digest + (r.style == 2 ? "-double-" : "-single-") + std::to_string(r.chart) +
                               replay_extension))
                                 .string();
    if (beats_kept_best(r, best) && engine::write_file_atomic(best, text))
      engine::log_line("replays: the best play of the chart is now " + best);
  }
  return last;
}

engine::Checked<rules::Replay> load_replay(const std::string& path) {
  using engine::refuse;
  const std::optional<std::string> text = engine::read_file(path);
  if (!text) return refuse("cannot read the replay " + path);
  engine::Checked<rules::Replay> replay = rules::read_replay(*text);
  if (!replay) return refuse(path + " is not a replay this game can play: " + replay.reason());
  const std::optional<std::string> song = engine::read_file(replay->song_file);
  if (!song) return refuse("the chart file of the replay " + path + " is gone: " + replay->song_file);
  // The path alone proves nothing about the contents, so the bytes just read are hashed and
  // compared with the digest stored at recording.
  if (!has_replays_song(*song, *replay))
    return refuse("the chart file " + replay->song_file + " has changed since the replay " + path +
                  " was played, so it cannot be played back");
  return std::move(*replay);
}

bool has_replays_song(std::string_view song_file_bytes, const rules::Replay& replay) {
  return engine::md5_hex(song_file_bytes) == replay.song_digest;
}

}  // namespace play
