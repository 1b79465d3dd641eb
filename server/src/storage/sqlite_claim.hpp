// SQLite serves one server process: a second one on the same file would keep throttles,
// quotas and caches of its own beside the first. The server claims the file for as long
// as it runs, and a second server on the same file refuses to start, saying why.
#pragma once

#include <string>

namespace pellomira::server {

class SqliteClaim {
 public:
  // Claims the file of a "sqlite:PATH" URL, or nothing for any other database; throws
  // DatabaseError when another process holds it.
  explicit SqliteClaim(const std::string& db_url);
  ~SqliteClaim();
  SqliteClaim(const SqliteClaim&) = delete;
  SqliteClaim& operator=(const SqliteClaim&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace pellomira::server
