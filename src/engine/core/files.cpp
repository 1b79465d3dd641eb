/*
 * Implements whole-file reads, atomic writes, clean-up of leftover temporary files and folder
 * operations directly on POSIX calls, with std::filesystem for creating and removing trees. A
 * write goes from a uniquely named hidden file through flush, close, hook and rename to the
 * target, and the first error stays in the writer. The temporary name carries the process number,
 * which remove_stale_temporaries later reads back to tell leftovers from writes still under way.
 * The naming and parsing functions must therefore change together. The state shared between calls
 * is the name counter and the mutex-guarded hook.
 */
#include "engine/core/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "engine/core/log.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Held while the hook runs as well as while it is replaced, so a hook must not call
// set_before_rename_hook itself: it would lock this mutex twice.
std::mutex hook_mutex;
fault_injection::BeforeRenameHook before_rename_hook;

bool run_before_rename_hook(const std::string& temporary_path, const std::string& target) {
  std::lock_guard lock(hook_mutex);
  return !before_rename_hook || before_rename_hook(temporary_path, target);
}

// "save/a.dat" gives "save", a bare "a.dat" gives "." and "/a.dat" gives "/", so the result can
// always be opened as a folder.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Hidden and unique: a folder scan never takes it for one of the game's files, and two
// writers of the same file never share one.
std::string temporary_path_for(const std::string& path) {
  // Separates writers within one process; the process number in the name separates processes.
  static std::atomic<unsigned> counter{0};
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The first write of "save/a.dat" in process 412 gets "save/.a.dat.412-0.tmp". It stays in the
  // target's folder because rename cannot move a file to another file system.
  return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
}

// The process that made a temporary file, from its name, or 0 when the name is not one
// of ours: "." + name + "." + process + "-" + counter + ".tmp".
pid_t temporary_owner(const std::string& name) {
  if (name.size() < 8 || name.front() != '.' || !name.ends_with(".tmp")) return 0;
  const std::string_view stem(name.data(), name.size() - 4);
  // Searched from the end, since the file's own name may hold dots and dashes: in
  // ".my-song.v2.412-0.tmp" the last dash precedes 0 and the last dot before it precedes 412.
  const size_t dash = stem.rfind('-');
  const size_t dot = stem.rfind('.', dash);
  if (dash == std::string_view::npos || dot == std::string_view::npos || dot == 0) return 0;
  const auto digits = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::string_view process = stem.substr(dot + 1, dash - dot - 1);
  // Nine digits at most keep the number within a 32-bit pid_t, and stol cannot throw on it.
  if (!digits(process) || !digits(stem.substr(dash + 1)) || process.size() > 9) return 0;
  return static_cast<pid_t>(std::stol(std::string(process)));
}

// Signal 0 delivers nothing and only checks that the process exists; EPERM means it does, but
// belongs to another user.
bool process_alive(pid_t process) { return process == ::getpid() || ::kill(process, 0) == 0 || errno == EPERM; }

std::string system_error(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool stat_path(const std::string& path, struct stat& info) { return ::stat(path.c_str(), &info) == 0; }

}  // namespace

std::optional<std::string> read_file(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::nullopt;
  // Sized to the file first, so a large chart is not copied as the text grows; a file
  // that changes size while read is still read to its end.
  std::string bytes;
  struct stat info;
  if (::fstat(::fileno(file.get()), &info) == 0 && info.st_size > 0) bytes.resize(size_t(info.st_size));
  size_t filled = std::fread(bytes.data(), 1, bytes.size(), file.get());
  bytes.resize(filled);
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, got);
  // An error partway gives nothing at all, so a caller never takes a truncated text for the whole
  // file.
  if (std::ferror(file.get())) return std::nullopt;
  return bytes;
}

AtomicFileWriter::AtomicFileWriter(std::string path, FileAccess access) : path_(std::move(path)) {
  if (path_.empty() || path_.back() == '/') {
    error_ = "cannot write \"" + path_ + "\": no file name";
    return;
  }
  temporary_path_ = temporary_path_for(path_);
  const mode_t mode = access == FileAccess::owner_only ? 0600 : 0666;
  // O_EXCL refuses a name that already exists, so a leftover or another writer's file is never
  // opened and overwritten.
  fd_ = ::open(temporary_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd_ < 0) {
    error_ = system_error("cannot create a temporary file for", path_);
    return;
  }
  // A replaced file keeps who may read it, unless it is to become private now.
  struct stat old_file;
  // fchmod sets the bits exactly, whereas the mode given to open is reduced by the umask; 07777
  // drops the file type that st_mode also holds.
  if (access == FileAccess::usual && stat_path(path_, old_file)) {
    ::fchmod(fd_, old_file.st_mode & 07777);
  }
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_ && !abandoned_) discard();
}

void AtomicFileWriter::fail(const std::string& what) {
  // The message is built before discard(), whose close and unlink may change errno. A reason
  // already recorded is kept.
  if (error_.empty()) error_ = system_error(what, path_);
  discard();
}

// Harmless when repeated: the descriptor and the path are reset, so the destructor may call it
// again after fail().
void AtomicFileWriter::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_path_.empty()) ::unlink(temporary_path_.c_str());
  temporary_path_.clear();
}

bool AtomicFileWriter::write(std::string_view bytes) {
  if (!ok() || committed_) return false;
  while (!bytes.empty()) {
    // The system may accept fewer bytes than offered; the loop goes on with the rest.
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("cannot write");
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool AtomicFileWriter::commit() {
  if (!ok() || committed_) return false;
  // The data must be on the disk before the rename, or a power cut could leave the target's name
  // on an incomplete file.
  if (::fsync(fd_) != 0) {
    fail("cannot flush");
    return false;
  }
  // Forgotten before closing, so that discard() after a failed close does not close the same
  // number again, which another thread may have been given meanwhile.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    fail("cannot finish writing");
    return false;
  }
  if (!run_before_rename_hook(temporary_path_, path_)) {
    // Keeps the destructor from removing the temporary file, as after a real crash.
    abandoned_ = true;
    error_ = "writing " + path_ + " was stopped before the rename";
    return false;
  }
  if (::rename(temporary_path_.c_str(), path_.c_str()) != 0) {
    fail("cannot put in place");
    return false;
  }
  committed_ = true;
  // The rename itself must reach the disk too, or a power cut could undo it.
  const int folder = ::open(folder_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

bool write_file_atomic(const std::string& path, std::string_view bytes, FileAccess access) {
  AtomicFileWriter writer(path, access);
  if (writer.write(bytes) && writer.commit()) return true;
  log_line("files: " + writer.error());
  return false;
}

int remove_stale_temporaries(const std::string& folder) {
  int removed = 0;
  for (const std::string& name : list_directory(folder, Entries::files)) {
    const pid_t owner = temporary_owner(name);
    // An owner of 0 must be caught before the check, because kill would take 0 as the caller's own
    // process group.
    if (owner <= 0 || process_alive(owner)) continue;
    const std::string path = folder + "/" + name;
    if (delete_file(path)) {
      log_line("files: removed " + path + ", left by a write that never finished");
      ++removed;
    } else {
      log_line(system_error("files: cannot remove the leftover", path));
    }
  }
  return removed;
}

bool file_exists(const std::string& path) {
  struct stat info;
  return stat_path(path, info) && !S_ISDIR(info.st_mode);
}

bool directory_exists(const std::string& path) {
  struct stat info;
  return stat_path(path, info) && S_ISDIR(info.st_mode);
}

std::optional<std::int64_t> file_size(const std::string& path) {
  struct stat info;
  if (!stat_path(path, info) || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(info.st_size);
}

// mkdir also fails when the path exists, as a folder or as a file; directory_exists tells the two
// apart.
bool make_directory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 || directory_exists(path); }

bool make_directories(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  return directory_exists(path);
}

std::string folder_write_problem(const std::string& path) {
  const auto reason = [](int error) {
    std::string text = std::strerror(error);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
  };
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return reason(errno);
  if (!directory_exists(path)) return "a file of that name is in the way";
  const std::string probe = path + "/.write-test-" + std::to_string(::getpid());
  // Creating a real file also reveals a read-only file system, which permission bits alone would
  // not show.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return reason(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return "";
}

bool delete_file(const std::string& path) {
  struct stat info;
  // lstat looks at the link itself, so a link to a folder is removed like a file.
  if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool delete_tree(const std::string& path) {
  std::error_code error;
  fs::remove_all(path, error);
  struct stat info;
  // Judged by what is left: a path that was already missing succeeds, while one that cannot be
  // looked up for another reason does not.
  return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

bool clean_directory(const std::string& path) {
  std::error_code error;
  fs::directory_iterator entries(path, error);
  if (error) return !directory_exists(path);
  bool clean = true;
  for (const fs::directory_entry& entry : entries) {
    // One entry that cannot be removed does not stop the others from being deleted.
    if (!delete_tree(entry.path().string())) clean = false;
  }
  return clean;
}

std::vector<std::string> list_directory(const std::string& path, Entries which) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), &::closedir);
  if (!folder) return names;
  const bool want_files = static_cast<unsigned>(which) & static_cast<unsigned>(Entries::files);
  const bool want_folders = static_cast<unsigned>(which) & static_cast<unsigned>(Entries::folders);
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    if (!stat_path(path + "/" + name, info)) continue;  // a broken link is neither
    if (S_ISDIR(info.st_mode) ? want_folders : want_files) names.push_back(name);
  }
  return names;
}

std::vector<std::string> sorted_by_name(std::vector<std::string> names) {
  // ASCII letters only: the order must not change with the machine's locale.
  const auto lower = [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
  };
  const auto compare = [&](const std::string& a, const std::string& b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
      const unsigned char x = lower(a[i]), y = lower(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    // With equal letters so far the shorter name comes first: "Song" before "song 2".
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
  };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    const int order = compare(a, b);
    return order < 0 || (order == 0 && a < b);  // names equal but for case: one fixed order
  });
  return names;
}

namespace fault_injection {
void set_before_rename_hook(BeforeRenameHook hook) {
  std::lock_guard lock(hook_mutex);
  before_rename_hook = std::move(hook);
}
}  // namespace fault_injection

}  // namespace engine
