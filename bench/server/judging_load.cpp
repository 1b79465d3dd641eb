// Keeps the server's judging pool full with verified plays of the heaviest chart of the
// seven tunes (the most notes), sent by 64 players at once, and meanwhile times other
// requests (the ranking and a board, by turns) from one more client. Prints the plays
// stored per second, the plays turned away by the full pool (503) per second, and the
// median, p99 and slowest time of the ranking and of the board.
// Usage: pellomira_server_judging_load PORT SECONDS BOARD_CHART
// The players P000001 to P000064 must exist with the password "bench" (make_bench_db).
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/files.hpp"
#include "play_fixture.hpp"
#include "scores/song_catalogue.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using pellomira::server::testing::play_chart;
using pellomira::server::testing::random_play_id;

constexpr int submitters = 64;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pellomira_server_judging_load PORT SECONDS BOARD_CHART\n");
    return 2;
  }
  const int port = std::stoi(argv[1]);
  const auto duration = std::chrono::seconds(std::stoi(argv[2]));
  const std::string board = argv[3];
  if (sodium_init() < 0) return 1;

  // The heaviest chart: the most notes over the seven tunes and both styles.
  std::string heaviest_file, heaviest_name;
  std::size_t heaviest_notes = 0;
  int heaviest_style = 1;
  std::size_t heaviest_chart = 0;
  for (const auto& pack : std::filesystem::directory_iterator(PELLOMIRA_BENCH_PACKS)) {
    for (const auto& file : std::filesystem::directory_iterator(pack.path())) {
      if (file.path().extension() != ".ssc") continue;
      const std::string bytes = engine::read_file(file.path().string()).value_or("");
      const auto charts = pellomira::server::summarise_charts(bytes, engine::md5_hex(bytes));
      std::size_t singles = 0;
      for (const auto& c : charts) singles += c.style == 1 ? 1 : 0;
      for (std::size_t i = 0; i < charts.size(); ++i) {
        if (charts[i].notes <= heaviest_notes) continue;
        heaviest_notes = charts[i].notes;
        heaviest_file = bytes;
        heaviest_name = file.path().filename().string();
        heaviest_style = charts[i].style;
        heaviest_chart = charts[i].style == 1 ? i : i - singles;
      }
    }
  }
  const std::string replay = rules::replay_text(play_chart(heaviest_file, heaviest_style, heaviest_chart, 0));
  std::printf("heaviest chart: %s %s chart %zu, %zu notes, a replay of %zu bytes\n", heaviest_name.c_str(),
              heaviest_style == 2 ? "double" : "single", heaviest_chart, heaviest_notes, replay.size());

  std::vector<std::string> sessions;
  for (int i = 1; i <= submitters; ++i) {
    httplib::Client client("127.0.0.1", port);
    char body[64];
    std::snprintf(body, sizeof body, "player=P%06d&pass=bench", i);
    auto reply = client.Post("/pm/players/login.php", body, "application/x-www-form-urlencoded");
    auto json = reply ? nlohmann::json::parse(reply->body, nullptr, false) : nlohmann::json();
    if (!json.is_object() || !json.contains("session")) {
      std::fprintf(stderr, "login of player %d failed: %s\n", i, reply ? reply->body.c_str() : "no answer");
      return 1;
    }
    sessions.push_back(json["session"]);
  }

  // The replay as a JSON text, made once: the load comes from the server's work, not ours.
  const std::string replay_json = nlohmann::json(replay).dump();
  std::atomic<bool> stop = false;
  std::atomic<long> stored = 0, busy = 0, other = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < submitters; ++i) {
    threads.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(std::chrono::seconds(30));
      httplib::Headers headers = {{"Authorization", "Bearer " + sessions[i]}};
      while (!stop) {
        const std::string body = "{\"play_id\":\"" + random_play_id() + "\",\"replay\":" + replay_json + "}";
        auto reply = client.Post("/pm/ranking/submit_play.php", headers, body, "application/json");
        if (!reply) {
          ++other;
        } else if (reply->status == 503) {
          ++busy;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (nlohmann::json::parse(reply->body, nullptr, false).value("return", 0) == 1) {
          ++stored;
        } else {
          ++other;
        }
      }
    });
  }
  // times[0] the ranking's, times[1] the board's.
  std::vector<double> times[2];
  std::thread timer([&] {
    httplib::Client client("127.0.0.1", port);
    const std::string board_target = "/pm/ranking/get_board.php?chart=" + board + "&judging=normal";
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the pool fills first
    for (int n = 0; !stop; ++n) {
      const auto started = Clock::now();
      auto reply = client.Get(n % 2 ? board_target.c_str() : "/pm/ranking/get_ranking.php");
      if (reply && reply->status == 200) times[n % 2].push_back(milliseconds(Clock::now() - started));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const auto started = Clock::now();
  std::this_thread::sleep_for(duration);
  stop = true;
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  for (auto& thread : threads) thread.join();
  timer.join();
  std::printf("plays stored %.1f/s, turned away (503) %.1f/s, other failures %ld; meanwhile", stored / seconds,
              busy / seconds, other.load());
  const char* names[2] = {"ranking", "board"};
  for (int k = 0; k < 2; ++k) {
    std::vector<double>& t = times[k];
    std::sort(t.begin(), t.end());
    auto at = [&](double part) { return t.empty() ? 0.0 : t[static_cast<std::size_t>(part * (t.size() - 1))]; };
    std::printf("%s %zu %s requests: median %.2f ms, p99 %.2f ms, slowest %.2f ms", k ? ";" : "", t.size(), names[k],
                at(0.5), at(0.99), t.empty() ? 0.0 : t.back());
  }
  std::printf("\n");
  return 0;
}
