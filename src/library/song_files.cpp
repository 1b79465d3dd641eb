/*
 * Examines files and folders through the system and turns failures into short phrases that callers
 * build into messages. read_regular_file opens a path first, judges the open descriptor and then
 * reads to the end within the limit. check_song_media only judges a path, after resolving its
 * links, and leaves the opening to its caller; check_music wraps its answer in a full sentence. No
 * state is kept between calls, so they need no set order.
 */
#include "library/song_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/core/files.hpp"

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

// Reads errno, so it has to run straight after the failed call, before another one can change it.
std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Only the name is lowered, so an extension passed in capitals never matches. A name that is
// nothing but the extension, such as ".ssc", does not count.
bool has_extension(const std::string& name, std::string_view extension) {
  if (name.size() <= extension.size()) return false;
  return std::equal(extension.begin(), extension.end(), name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

std::optional<std::string> first_with_extension(const std::string& folder, std::string_view extension) {
  for (const std::string& name : engine::sorted_by_name(engine::list_directory(folder, engine::Entries::files)))
    if (has_extension(name, extension)) return name;
  return std::nullopt;
}

std::optional<std::string> text_refusal(std::string_view text) {
  if (text.empty()) return "is empty";
  const bool utf16_mark =
      text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'));
  // Without a mark, a zero in the first two bytes still tells UTF-16: "#" is stored as 23 00 or 00
  // 23. This goes before the general search for zeros, which would give the vaguer reason.
  if (utf16_mark || (text.size() >= 2 && (text[0] == '\0' || text[1] == '\0')))
    return "is UTF-16 text; the game reads UTF-8 (save the file as UTF-8)";
  if (text.find('\0') != std::string_view::npos) return "is not text (it holds zero bytes)";
  return std::nullopt;
}

// Rounded up: a file one byte over a limit of 32 MB reads as 33 MB.
std::string size_text(std::int64_t bytes) {
  constexpr std::int64_t kb = 1024, mb = kb * kb;
  // The unit is chosen before rounding, so 1048575 bytes reads as 1024 KB, not 1 MB.
  if (bytes >= mb) return std::to_string((bytes + mb - 1) / mb) + " MB";
  if (bytes >= kb) return std::to_string((bytes + kb - 1) / kb) + " KB";
  return std::to_string(bytes) + " bytes";
}

FileBytes read_regular_file(const std::string& path, std::int64_t limit) {
  // Opened without blocking: opening a FIFO would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {std::nullopt, errno == ENOENT ? "is missing" : system_error("cannot be opened")};
  FileBytes result;
  struct stat info {};
  // Asks the descriptor, not the path: what is judged is the very file read below, even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &info) != 0) {
    result.refusal = system_error("cannot be examined");
  } else if (!S_ISREG(info.st_mode)) {
    result.refusal = not_regular(info.st_mode);
  } else if (info.st_size > limit) {
    result.refusal = too_large(info.st_size, limit);
  } else {
    std::string bytes;
    // Reserved only once the size is known to be within the limit.
    bytes.reserve(static_cast<size_t>(info.st_size));
    char chunk[1 << 16];
    while (true) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result.refusal = system_error("cannot be read");
        break;
      }
      if (n == 0) {
        // Set only at the end of the file, so a failed read never hands out a part. An empty file
        // gives an empty string, not a refusal.
        result.bytes = std::move(bytes);
        break;
      }
      // A file that grows while it is read is held to the same limit.
      if (static_cast<std::int64_t>(bytes.size()) + n > limit) {
        result.refusal = "grew over the limit of " + size_text(limit) + " while it was read";
        break;
      }
      bytes.append(chunk, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return result;
}

engine::Checked<> check_song_media(const std::string& path, const std::string& folder, std::int64_t limit) {
  namespace fs = std::filesystem;
  using engine::refuse;
  std::error_code error;
  const fs::path where = fs::canonical(path, error);
  if (error)
    return refuse(error == std::errc::no_such_file_or_directory ? "is missing"
                                                                : "cannot be opened: " + error.message());
  const fs::path inside = fs::canonical(folder, error);
  if (error) return refuse("cannot be checked: the folder " + folder + " cannot be opened: " + error.message());
  // The closing slash keeps a sibling out: with "/a/songs/" as prefix, "/a/songs2/x.ogg" does not
  // match.
  const std::string prefix = inside.string() + "/";
  if (where.string().compare(0, prefix.size(), prefix) != 0) return refuse("lies outside " + folder);
  struct stat info {};
  if (::stat(where.c_str(), &info) != 0) return refuse(system_error("cannot be examined"));
  if (!S_ISREG(info.st_mode)) return refuse(not_regular(info.st_mode));
  if (info.st_size > limit) return refuse(too_large(info.st_size, limit));
  return {};
}

std::optional<std::string> folder_listing_refusal(const std::string& folder) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing) {
    ::closedir(listing);
    return std::nullopt;
  }
  if (errno == ENOENT) return std::nullopt;
  return std::string(std::strerror(errno));
}

engine::Checked<> check_music(const std::string& music, const std::string& folder) {
  const engine::Checked<> file = check_song_media(music, folder, music_file_limit);
  if (!file)
    return engine::refuse("The music file " + music + " " + file.reason() + ", so this song cannot be played.");
  return {};
}

}  // namespace library
