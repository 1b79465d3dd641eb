#include "storage/sqlite_claim.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "storage/database.hpp"

namespace pellomira::server {

// A whole-file lock of its own kind (flock), which the kernel keeps apart from the record
// locks SQLite takes on the same file, and which goes with the process however it ends.
SqliteClaim::SqliteClaim(const std::string& db_url) {
  if (!db_url.starts_with("sqlite:")) return;
  const std::string path = db_url.substr(7);
  // Made as the connections make it: readable by its owner only. A file this process
  // may not open is left to the database's opening, which says why.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (error != EWOULDBLOCK) throw DatabaseError("cannot lock SQLite database " + path + ": " + std::strerror(error));
    throw DatabaseError("another pellomira-server already serves the SQLite database " + path +
                        ": SQLite keeps one server process per file. Stop that one first, or run several over "
                        "PostgreSQL (--db postgresql://...)");
  }
}

SqliteClaim::~SqliteClaim() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace pellomira::server
