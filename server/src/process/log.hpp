// The server's two logs: the access log (one line per request, to --log or stderr) and
// error reports for the operator (always stderr). The access log carries the path only:
// query strings hold passwords and are never written anywhere.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace pellomira::server {

class AccessLog {
 public:
  // Empty path: stderr. Throws std::runtime_error when the file cannot be opened.
  explicit AccessLog(const std::string& path);
  ~AccessLog();
  void write(std::string_view remote, std::string_view method, std::string_view path, int status,
             std::chrono::microseconds took);

 private:
  std::mutex mutex_;
  std::FILE* file_;
  bool owned_;
};

void report_error(const std::string& message);

// `text` with control characters and non-ASCII bytes shown as \xHH, cut to `limit` bytes.
std::string printable(std::string_view text, std::size_t limit = 200);

}  // namespace pellomira::server
