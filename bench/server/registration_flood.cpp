// Floods a server on loopback with registrations, each of which hashes a password, and
// meanwhile times the requests of another player (the ranking and a song's record, by
// turns, each on a new connection from 127.0.0.1). First the other player alone for 2 s,
// then two floods of 200 registrations sent at once: all from 127.0.3.1, then five from
// each of 127.0.4.1 to 127.0.4.40.
// Usage: pellomira_server_registration_flood PORT [SERVER_PID]
// Prints one line per run: the flood's time and outcome, the other player's requests with
// their median, p99 and slowest time, and the server's peak memory so far (given the pid).
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int flood_size = 200;
constexpr auto request_timeout = std::chrono::seconds(30);

struct Answer {
  int status = 0;  // 0: no answer
  std::string body;
};

Answer get(int port, const std::string& source, const std::string& target) {
  httplib::Client client("127.0.0.1", port);
  client.set_interface(source.c_str());
  client.set_connection_timeout(std::chrono::seconds(5));
  client.set_read_timeout(request_timeout);
  auto result = client.Get(target.c_str());
  if (!result) return {};
  return {result->status, result->body};
}

std::string registration(const std::string& id) {
  return "/pm/players/register_player.php?name=Bench&lastname=Flood&player=" + id + "&pass=bench+password&email=" + id +
         "%40example.org&country=0&avatar=0";
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string peak_memory(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) {
      auto digits = line.find_first_of("0123456789");
      return std::to_string(std::stol(line.substr(digits)) / 1024) + " MB";
    }
  }
  return "?";
}

void flood(int port, const std::string& pid, const std::string& name, const std::string& prefix,
           const std::function<std::string(int)>& source) {
  std::atomic<bool> flooding = true;
  std::vector<double> waits;
  int unanswered = 0;
  std::thread other([&] {
    for (int i = 0; flooding; ++i) {
      auto start = Clock::now();
      Answer answer = get(port, "127.0.0.1",
                          i % 2 ? "/pm/ranking/get_ranking.php"
                                : "/pm/ranking/get_record.php?song_md5=0123456789abcdef0123456789abcdef");
      waits.push_back(milliseconds(Clock::now() - start));
      if (answer.status != 200) ++unanswered;
    }
  });
  std::vector<Answer> answers(flood_size);
  std::vector<std::thread> senders;
  if (prefix.empty()) {  // no flood: the other player alone, for comparison
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  std::latch ready(prefix.empty() ? 0 : flood_size);
  auto start = Clock::now();
  for (int i = 0; i < (prefix.empty() ? 0 : flood_size); ++i) {
    senders.emplace_back([&, i] {
      ready.arrive_and_wait();
      char id[16];
      std::snprintf(id, sizeof id, "%s%03d", prefix.c_str(), i);
      answers[i] = get(port, source(i), registration(id));
    });
  }
  for (auto& sender : senders) sender.join();
  double took = milliseconds(Clock::now() - start);
  flooding = false;
  other.join();

  int made = 0, refused = 0, busy = 0, failed = 0;
  for (const Answer& answer : answers) {
    if (answer.status == 503) {
      ++busy;
    } else if (answer.status != 200) {
      ++failed;
    } else if (answer.body.find("\"return\":1") != std::string::npos) {
      ++made;
    } else {
      ++refused;
    }
  }
  std::sort(waits.begin(), waits.end());
  auto at = [&](double share) { return waits.empty() ? 0.0 : waits[std::size_t(share * (waits.size() - 1))]; };
  std::string outcome = "no flood, 2 s";
  if (!prefix.empty()) {
    char text[160];
    std::snprintf(text, sizeof text, "flood %5.0f ms: %3d made %3d refused %3d busy (503) %3d failed", took, made,
                  refused, busy, failed);
    outcome = text;
  }
  std::printf(
      "%-13s %-62s | other player: %5zu requests, %d not answered, median %6.1f ms, p99 %6.1f ms, slowest %7.1f ms "
      "| server peak %s\n",
      name.c_str(), outcome.c_str(), waits.size(), unanswered, at(0.5), at(0.99), waits.empty() ? 0.0 : waits.back(),
      pid.empty() ? "?" : peak_memory(pid).c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pellomira_server_registration_flood PORT [SERVER_PID]\n");
    return 2;
  }
  int port = std::atoi(argv[1]);
  std::string pid = argc > 2 ? argv[2] : "";
  Answer other = get(port, "127.0.0.1", registration("OTHER"));
  if (other.status != 200) {
    std::fprintf(stderr, "pellomira_server_registration_flood: no server on 127.0.0.1:%d\n", port);
    return 1;
  }
  flood(port, pid, "alone", "", [](int) { return std::string(); });
  flood(port, pid, "one address", "A", [](int) { return std::string("127.0.3.1"); });
  flood(port, pid, "40 addresses", "B", [](int i) { return "127.0.4." + std::to_string(1 + i / 5); });
  return 0;
}
