#include "library/song_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace library {
namespace {

std::string too_large(std::int64_t size, std::int64_t limit) {
  return "is " + size_text(size) + ", over the limit of " + size_text(limit);
}

std::string not_regular(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder, not a file";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  return "is not a regular file";
}

}  // namespace

std::string size_text(std::int64_t bytes) {
  if (bytes >= (std::int64_t{1} << 20)) return std::to_string(bytes >> 20) + " MB";
  if (bytes >= 1024) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes) + " bytes";
}

FileBytes read_regular_file(const std::string& path, std::int64_t limit) {
  // Opened without blocking: opening a FIFO would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {std::nullopt, errno == ENOENT ? "is missing" : std::string("cannot be opened: ") + std::strerror(errno)};
  FileBytes result;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    result.refusal = std::string("cannot be examined: ") + std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    result.refusal = not_regular(info.st_mode);
  } else if (info.st_size > limit) {
    result.refusal = too_large(info.st_size, limit);
  } else {
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t got = 0;
    // One byte more than the limit is asked for: a file that grows while it is read is
    // still caught.
    std::string more(1, '\0');
    while (true) {
      char* into = got < bytes.size() ? bytes.data() + got : more.data();
      const size_t room = got < bytes.size() ? bytes.size() - got : 1;
      const ssize_t n = ::read(fd, into, room);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result.refusal = std::string("cannot be read: ") + std::strerror(errno);
        break;
      }
      if (n == 0) {
        bytes.resize(got);
        result.bytes = std::move(bytes);
        break;
      }
      if (got >= bytes.size()) {
        if (static_cast<std::int64_t>(got) >= limit) {
          result.refusal = "grew over the limit of " + size_text(limit) + " while it was read";
          break;
        }
        bytes.push_back(more[0]);  // the file grew since it was examined
        bytes.resize(bytes.capacity());
      }
      got += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return result;
}

std::optional<std::string> song_media_refusal(const std::string& path, const std::string& folder, std::int64_t limit) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path where = fs::canonical(path, error);
  if (error) return error == std::errc::no_such_file_or_directory ? "is missing" : "cannot be opened: " + error.message();
  const fs::path inside = fs::canonical(folder, error);
  if (error) return "cannot be checked: the folder " + folder + " cannot be opened: " + error.message();
  const std::string prefix = inside.string() + "/";
  if (where.string().compare(0, prefix.size(), prefix) != 0) return "lies outside " + folder;
  struct stat info {};
  if (::stat(where.c_str(), &info) != 0) return std::string("cannot be examined: ") + std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return not_regular(info.st_mode);
  if (info.st_size > limit) return too_large(info.st_size, limit);
  return std::nullopt;
}

}  // namespace library
