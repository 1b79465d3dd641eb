/*
 * Writes a play as text, reads it back and judges it again from its frames. The text is a line
 * that names the format, then lines of a key and a value ending with the frame count, then one
 * line per frame with its length and panel events. judge_replay checks the song file against the
 * stored digest, builds the chart and options again and steps a fresh Play through the frames. The
 * writer and the reader share the format and must change together.
 */
#include "rules/replay.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "chart/chart_loading.hpp"
#include "chart/sm_conversion.hpp"
#include "chart/song_header.hpp"
#include "engine/core/md5.hpp"
#include "engine/core/number_text.hpp"
#include "rules/playable_chart.hpp"

namespace rules {
namespace {

// The first line of every replay file, with the format's version.
constexpr std::string_view magic = "pellomira replay 1";

// Seventeen significant digits bring a double back exactly when read, so the frame lengths, and
// the judging that rests on them, do not drift between a play and its replay.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// to_chars writes no terminator, so its end pointer marks where the digits stop; 24 characters
// hold the longest long long with its sign.
void append_whole(std::string& text, long long value) {
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

const char* end_name(PlayEnd end) {
  switch (end) {
    case PlayEnd::quit: return "quit";
    case PlayEnd::failed: return "failed";
    case PlayEnd::song: break;
  }
  return "song";
}

bool parse_number(std::string_view text, double& value) { return engine::whole_text_number(text, value); }
// The whole text must be the number: "12x", an empty text and a value out of range are refused.
bool parse_whole(std::string_view text, long long& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

// Splits at runs of spaces. The words are views into the line and last as long as the text behind
// it.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> found;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const std::size_t stop = std::min(line.find(' ', start), line.size());
    found.push_back(line.substr(start, stop - start));
    at = stop;
  }
  return found;
}

// A panel event as written: panel, "+" down or "-" up, offset in microseconds, negative
// before the frame read it ("3+-4250", "3-0").
bool parse_event(std::string_view word, PanelEvent& event) {
  // The first sign splits the word, so in "3+-4250" the "+" is the direction and the "-" belongs
  // to the offset: panel 3, down, -4250. A word that begins with a sign has no panel and is
  // refused.
  const std::size_t sign = word.find_first_of("+-");
  if (sign == std::string_view::npos || sign == 0) return false;
  std::string_view offset_text = word.substr(sign + 1);
  const bool before = !offset_text.empty() && offset_text.front() == '-';
  if (before) offset_text.remove_prefix(1);
  long long panel = 0, offset = 0;
  if (!parse_whole(word.substr(0, sign), panel) || !parse_whole(offset_text, offset)) return false;
  if (panel < 1 || panel > panel_count) return false;
  event = PanelEvent{static_cast<int>(panel), word[sign] == '+', before ? -offset : offset};
  return true;
}

}  // namespace

// The panels come from the loaded chart, not from the replay. The speed is stored as the player's
// option, so it is turned back into pixels per row here.
Options replay_options(const Replay& replay, int panels) {
  Options options;
  options.panels = panels;
  options.judging = replay.judging;
  options.note_speed = note_speed_for_option(replay.speed_option);
  options.screen_height = replay.portrait && replay.style == 1 ? 960 : 540;  // portrait play is single only
  options.break_stage = replay.break_stage;
  return options;
}

std::string replay_text(const Replay& r) {
  std::string text;
  text.reserve(64 + r.frames.size() * 24);
  const auto line = [&](std::string_view key, const std::string& value) {
    text.append(key).append(" ").append(value).append("\n");
  };
  text.append(magic).append("\n");
  line("version", r.game_version);
  line("song", r.song_digest);
  line("file", r.song_file);
  line("style", r.style == 2 ? "double" : "single");
  line("chart", std::to_string(r.chart));
  line("judging", r.judging == Judging::hard ? "hard" : "normal");
  line("speed", number(r.speed_option));
  line("mode", r.portrait ? "portrait" : "landscape");
  line("break_stage", r.break_stage ? "1" : "0");
  line("song_offset", number(r.song_offset_ms));
  line("player", r.autoplay ? "bot" : "player");
  line("end", end_name(r.end));
  const Counters& c = r.counters;
  // read_replay takes these eight values in this same order.
  line("result", std::to_string(c.perfect) + " " + std::to_string(c.great) + " " + std::to_string(c.good) + " " +
                     std::to_string(c.bad) + " " + std::to_string(c.miss) + " " + std::to_string(c.max_combo) + " " +
                     number(c.score) + " " + number(c.life));
  // Has to stay the last key: the reader takes what follows it as frame lines.
  line("frames", std::to_string(r.frames.size()));
  // Nearly every frame lasts as long as the one before it: its length is written out once.
  std::uint64_t last_bits = 0;
  // Bits of 0 and the text of 0.0 start as a pair, so a first frame of zero length is written
  // correctly too. Comparing bits rather than values also tells -0.0 from 0.0.
  std::string seconds = number(0.0);
  for (const ReplayFrame& frame : r.frames) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &frame.seconds, sizeof bits);
    if (bits != last_bits) {
      last_bits = bits;
      seconds = number(frame.seconds);
    }
    text.append("f ").append(seconds);
    for (const PanelEvent& e : frame.events) {
      text.push_back(' ');
      append_whole(text, e.panel);
      text.push_back(e.down ? '+' : '-');
      append_whole(text, e.offset_micros);
    }
    text.push_back('\n');
  }
  return text;
}

engine::Checked<Replay> read_replay(std::string_view text) {
  Replay r;
  std::size_t at = 0;
  // A carriage return at a line's end is dropped. The last line may lack its newline: `stop` is
  // then the text's size, and the next call returns false.
  const auto next_line = [&](std::string_view& line) {
    if (at >= text.size()) return false;
    const std::size_t stop = std::min(text.find('\n', at), text.size());
    line = text.substr(at, stop - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = stop + 1;
    return true;
  };
  std::string_view line;
  if (!next_line(line) || line != magic) {
    return engine::refuse("it is not a replay of this game");
  }
  long long frame_count = -1;
  bool has_song = false;
  // Ends at the frames line. Before it the keys may come in any order, a repeated one overwrites
  // the earlier value, and one left out keeps its default, except the song, which is required.
  while (frame_count < 0 && next_line(line)) {
    const std::vector<std::string_view> w = words(line);
    if (w.empty()) continue;
    const std::string_view key = w[0];
    // The rest of the line after one space, not the second word, so a file name with spaces stays
    // whole.
    const std::string_view value = line.size() > key.size() ? line.substr(key.size() + 1) : std::string_view{};
    long long whole = 0;
    bool ok = true;
    if (key == "version") {
      r.game_version = value;
    } else if (key == "song") {
      r.song_digest = value;
      // An MD5 digest as text: 32 lower-case hexadecimal digits.
      has_song = value.size() == 32 && value.find_first_not_of("0123456789abcdef") == std::string_view::npos;
      ok = has_song;
    } else if (key == "file") {
      r.song_file = value;
    } else if (key == "style") {
      ok = value == "single" || value == "double";
      r.style = value == "double" ? 2 : 1;
    } else if (key == "chart") {
      ok = parse_whole(value, whole) && whole >= 0;
      r.chart = static_cast<std::size_t>(whole);
    } else if (key == "judging") {
      ok = value == "normal" || value == "hard";
      r.judging = value == "hard" ? Judging::hard : Judging::normal;
    } else if (key == "speed") {
      ok = parse_number(value, r.speed_option);
    } else if (key == "mode") {
      ok = value == "landscape" || value == "portrait";
      r.portrait = value == "portrait";
    } else if (key == "break_stage") {
      ok = value == "0" || value == "1";
      r.break_stage = value == "1";
    } else if (key == "song_offset") {
      ok = parse_number(value, r.song_offset_ms);
    } else if (key == "player") {
      ok = value == "bot" || value == "player";
      r.autoplay = value == "bot";
    } else if (key == "end") {
      ok = value == "song" || value == "quit" || value == "failed";
      r.end = value == "quit" ? PlayEnd::quit : value == "failed" ? PlayEnd::failed : PlayEnd::song;
    } else if (key == "result") {
      Counters& c = r.counters;
      long long n[6] = {};
      ok = w.size() == 9;
      for (std::size_t i = 0; ok && i < 6; ++i) ok = parse_whole(w[i + 1], n[i]);
      ok = ok && parse_number(w[7], c.score) && parse_number(w[8], c.life);
      c.perfect = static_cast<int>(n[0]), c.great = static_cast<int>(n[1]), c.good = static_cast<int>(n[2]);
      c.bad = static_cast<int>(n[3]), c.miss = static_cast<int>(n[4]), c.max_combo = static_cast<int>(n[5]);
    } else if (key == "frames") {
      ok = parse_whole(value, frame_count) && frame_count >= 0;
    }  // other keys are for later versions of the format: passed over
    if (!ok) {
      return engine::refuse("its line \"" + std::string(line) + "\" cannot be read");
    }
  }
  if (!has_song || frame_count < 0) {
    return engine::refuse("it names no song or no frames");
  }
  // A frame line is at least a few bytes: a count beyond what the text holds is refused
  // before anything is reserved for it.
  if (static_cast<std::size_t>(frame_count) > text.size() / 4) {
    return engine::refuse("it is cut short");
  }
  r.frames.reserve(static_cast<std::size_t>(frame_count));
  while (static_cast<long long>(r.frames.size()) < frame_count) {
    if (!next_line(line)) {
      return engine::refuse("it is cut short");
    }
    const std::vector<std::string_view> w = words(line);
    ReplayFrame frame;
    // A length that is not a number fails the comparison with 0, so it is refused along with the
    // negative ones.
    bool ok =
        w.size() >= 2 && w[0] == "f" && parse_number(w[1], frame.seconds) && frame.seconds >= 0 && frame.seconds < 3600;
    for (std::size_t i = 2; ok && i < w.size(); ++i) {
      // A frame of 0.5 seconds takes offsets from -500001 to 500001 microseconds; the added 1
      // leaves a little room over the exact length.
      PanelEvent event;
      // An event lies within a frame's length of the moment its frame read it.
      ok = parse_event(w[i], event) && std::abs(static_cast<double>(event.offset_micros)) <= frame.seconds * 1e6 + 1;
      frame.events.push_back(event);
    }
    if (!ok) {
      return engine::refuse("its frame line \"" + std::string(line) + "\" cannot be read");
    }
    r.frames.push_back(std::move(frame));
  }
  // Text after the last counted frame is not looked at.
  return r;
}

engine::Checked<Result> judge_replay(const Replay& replay, std::string_view song_file_bytes, const std::string& path,
                                     const std::function<bool()>& keep_going) {
  // The digest is of the file's bytes as they are, so it is compared before they are turned into
  // text.
  if (engine::md5_hex(song_file_bytes) != replay.song_digest) {
    return engine::refuse("the chart file " + path + " has changed since the replay was played");
  }
  const std::string text = chart::song_file_text(std::string(song_file_bytes), path);
  const chart::SongHeader song = chart::read_song_header(text, path, replay.song_digest);
  const auto locator = chart::chart_locator(song, replay.style, replay.chart);
  if (!locator) {
    return engine::refuse(path + ": " + chart::missing_chart_message(song, replay.style, replay.chart));
  }
  const PlayableChart playable = read_playable_chart(text, *locator, replay.style);
  if (!playable.refusal.empty()) {
    return engine::refuse("this chart cannot be played: " + playable.refusal);
  }
  // The recorded result, end, song offset and player take no part: the counts are worked out anew
  // from the chart, the options and the frames.
  Play play = start_play(playable, replay_options(replay, playable.panels));
  std::size_t frames = 0;
  for (const ReplayFrame& frame : replay.frames) {
    // An empty keep_going is skipped; a given one is asked once in 256 frames, the first time just
    // before the 256th is stepped.
    if (keep_going && ++frames % 256 == 0 && !keep_going()) {
      return engine::refuse("judging it took too long");
    }
    play.step(frame.seconds, frame.events);
  }
  return play.result();
}

}  // namespace rules
