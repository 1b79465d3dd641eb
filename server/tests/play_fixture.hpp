// Plays for the server's tests: a small song of our own and plays of any chart made by
// the rules core's bot, recorded as a player's own, as the game records them.
#pragma once

#include <sodium.h>

#include <string>

#include "chart/chart_loading.hpp"
#include "chart/song_header.hpp"
#include "engine/core/md5.hpp"
#include "rules/autoplay.hpp"
#include "rules/playable_chart.hpp"
#include "rules/replay.hpp"

namespace pellomira::server::testing {

// A song no tune pack has, of the given title: eight steps at 120 BPM, a few seconds of play.
inline std::string tiny_song_titled(const std::string& title) {
  return "#TITLE:" + title +
         ";\n#ARTIST:Someone;\n#CREDIT:Stepper;\n#OFFSET:0;\n#BPMS:0=120;\n\n"
         "#NOTEDATA:;\n#STEPSTYPE:pump-single;\n#METER:2;\n#NOTES:\n"
         "10000\n01000\n00100\n00010\n,\n00001\n00010\n00100\n01000\n,\n00000\n;\n";
}
const std::string tiny_song = tiny_song_titled("Tiny <b>Tune</b>");

inline std::string base64(const std::string& bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();
  return text;
}

// A player's play of the chart: the bot's presses, each made `late` frames after the bot
// would, of which every `skip`-th is never made (0: none), recorded as the game records
// the player's own plays.
inline rules::Replay play_chart(const std::string& bytes, int style, std::size_t chart, int skip, int late = 0,
                         rules::Judging judging = rules::Judging::normal) {
  const chart::SongHeader song = chart::read_song_header(bytes, "song.ssc", engine::md5_hex(bytes));
  rules::Replay replay;
  replay.game_version = "test";
  replay.song_digest = song.digest;
  replay.song_file = "song.ssc";
  replay.style = style;
  replay.chart = chart;
  replay.judging = judging;
  const rules::PlayableChart playable = rules::read_playable_chart(bytes, *chart::chart_locator(song, style, chart), style);
  rules::Play play = rules::start_play(playable, rules::replay_options(replay, playable.panels));
  rules::Autoplay bot;
  std::vector<std::vector<rules::PanelEvent>> planned;
  int presses = 0;
  while (!play.chart_done() && play.frames() < 60L * 600) {
    play.begin_frame(1.0 / 60);
    planned.emplace_back();
    for (const rules::PanelEvent& e : bot.plan(play)) {
      if (e.down && skip > 0 && ++presses % skip == 0) continue;
      planned.back().push_back(e);
    }
    std::vector<rules::PanelEvent> events;
    if (static_cast<long>(planned.size()) > late) events = planned[planned.size() - 1 - static_cast<std::size_t>(late)];
    play.end_frame(events);
    replay.frames.push_back({1.0 / 60, std::move(events)});
  }
  replay.counters = play.counters();
  return replay;
}

inline std::string random_play_id() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[33];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

}  // namespace pellomira::server::testing
