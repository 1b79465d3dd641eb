/*
 * Builds log lines stamped in UTC and writes them to the access log or stderr. Request text goes
 * through printable() first, which keeps an access entry on one line, and AccessLog serialises its
 * writers with a mutex.
 */
#include "process/log.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace pellomira::server {
namespace {

std::string timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

}  // namespace

std::string printable(std::string_view text, std::size_t limit) {
  std::string out;
  for (unsigned char c : text) {
    // The limit is on the output and tested before each character: with 64, an escape begun at 63
    // bytes ends at 67, and further text adds "..." for 70.
    if (out.size() >= limit) {
      out += "...";
      break;
    }
    // Backslash is escaped so that literal text cannot pass for an escape, and the quote so that
    // it cannot end the quoted request.
    if (c < 0x20 || c >= 0x7f || c == '\\' || c == '"') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// stderr is only borrowed: owned_ stays false and the destructor leaves it open.
AccessLog::AccessLog(const std::string& path) : file_(stderr), owned_(false) {
  if (path.empty()) return;
  file_ = std::fopen(path.c_str(), "a");
  if (!file_) throw std::runtime_error("cannot open the access log " + path + ": " + std::strerror(errno));
  owned_ = true;
}

AccessLog::~AccessLog() {
  if (owned_) std::fclose(file_);
}

void AccessLog::write(std::string_view remote, std::string_view method, std::string_view path, int status,
                      std::chrono::microseconds took) {
  std::string line = timestamp() + " " + printable(remote, 64) + " \"" + printable(method, 16) + " " + printable(path) +
                     "\" " + std::to_string(status) + " " + std::to_string(took.count()) + "us\n";
  std::lock_guard lock(mutex_);
  std::fputs(line.c_str(), file_);
  std::fflush(file_);
}

void report_error(const std::string& message) {
  std::string line = timestamp() + " pellomira-server: " + message + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace pellomira::server
