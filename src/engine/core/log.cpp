/*
 * Turns each message into a single line and writes it to stderr, the log file or both, flushing at
 * once. All state sits in one Log object made on first use, and the public functions take its
 * mutex before touching it. A failed write closes the file, so later lines skip it until
 * set_log_file is called again.
 */
#include "engine/core/log.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace engine {
namespace {

struct Log {
  std::mutex mutex;
  std::FILE* file = nullptr;
  std::string path;
  bool failure_reported = false;
  bool to_stderr = true;

  // Called with the mutex held.
  void report_failure(const char* what) {
    // One report per call of set_log_file, which clears the flag.
    if (failure_reported) return;
    failure_reported = true;
    std::fprintf(stderr, "log: cannot %s log file %s: %s; logging to stderr only\n", what, path.c_str(),
                 std::strerror(errno));
  }

  void close() {
    if (file) std::fclose(file);
    file = nullptr;
  }
};

Log& the_log() {
  static Log log;
  return log;
}

// One entry is one line: a line break inside it would let a message pass for two.
std::string one_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::string line(text);
  // Inner breaks become blanks: "a\nb\n" comes out as "a b\n".
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  line.push_back('\n');
  return line;
}

}  // namespace

void log_line(std::string_view text) {
  const std::string line = one_line(text);
  Log& log = the_log();
  std::lock_guard lock(log.mutex);
  if (log.to_stderr) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  if (!log.file) return;
  if (std::fwrite(line.data(), 1, line.size(), log.file) != line.size() || std::fflush(log.file) != 0) {
    // Reported before closing, because fclose may change the errno that the message prints.
    log.report_failure("write");
    log.close();
  }
}

void set_log_to_stderr(bool on) {
  Log& log = the_log();
  std::lock_guard lock(log.mutex);
  log.to_stderr = on;
}

void set_log_file(const std::string& path) {
  Log& log = the_log();
  std::lock_guard lock(log.mutex);
  log.close();
  log.path = path;
  log.failure_reported = false;
  if (path.empty()) return;
  log.file = std::fopen(path.c_str(), "a");
  if (!log.file) log.report_failure("open");
}

}  // namespace engine
