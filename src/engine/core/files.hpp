#pragma once
// Files and folders as the game uses them: whole files read exactly as stored, files
// written so that a crash never leaves one half-written, and plain folder operations.
// Nothing here throws; every operation answers with its result.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The file's bytes exactly as stored (no line-ending or encoding changes); nothing when
// it is missing or cannot be read.
std::optional<std::string> read_file(const std::string& path);

// Who may read a file the game writes. `usual` keeps the permissions of the file being
// replaced, and gives a new file the ordinary ones; `owner_only` is for secrets.
enum class FileAccess { usual, owner_only };

// A file written in pieces and put in place whole. The bytes go to a temporary file in the
// target's folder; commit() flushes it to the disk and renames it over the target, so a
// reader sees either the old file or the complete new one. Without a commit the temporary
// file is removed and the target stays as it was.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string path, FileAccess access = FileAccess::usual);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // False once anything went wrong; error() then says what, with the path.
  bool ok() const { return error_.empty(); }
  bool write(std::string_view bytes);
  bool commit();
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  void fail(const std::string& what);
  void discard();

  std::string path_;
  std::string temporary_path_;
  int fd_ = -1;
  bool committed_ = false;
  bool abandoned_ = false;
  std::string error_;
};

// Writes the whole file through an AtomicFileWriter. A failure is logged with its reason.
bool write_file_atomic(const std::string& path, std::string_view bytes, FileAccess access = FileAccess::usual);

// Removes the temporary files AtomicFileWriter left in the folder when a game crashed or
// was killed while writing (".settings.dat.<process>-<n>.tmp"); those of a process that
// still runs are kept, since it may be writing them now. Each removal is logged; answers
// how many were removed.
int remove_stale_temporaries(const std::string& folder);

// True for an existing path that is not a folder.
bool file_exists(const std::string& path);
bool directory_exists(const std::string& path);
std::optional<std::int64_t> file_size(const std::string& path);

// One level; true when the folder exists afterwards (also when it was there already).
bool make_directory(const std::string& path);
// Every missing folder along the path; true when the folder exists afterwards.
bool make_directories(const std::string& path);
// Makes the folder when it is missing and writes (and removes) a file in it: why it cannot
// hold the game's files ("permission denied"), empty when it can.
std::string folder_write_problem(const std::string& path);

// Removes one file (not a folder); true when it was removed.
bool delete_file(const std::string& path);
// Removes a file or a folder with everything in it; a link is removed, never followed.
// True when nothing is left at the path.
bool delete_tree(const std::string& path);
// Deletes everything inside the folder, files and subfolders, and keeps the folder itself.
// True when the folder is empty afterwards (a missing folder counts as empty).
bool clean_directory(const std::string& path);

enum class Entries : unsigned { files = 1, folders = 2 };
constexpr Entries operator|(Entries a, Entries b) {
  return static_cast<Entries>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// Names (not paths) of the folder's entries of the kinds asked for, in the order the
// system lists them; a link counts as what it points to. Empty when the folder is missing.
std::vector<std::string> list_directory(const std::string& path, Entries which);

// The names ordered by their letters regardless of case, for lists shown to the player.
std::vector<std::string> sorted_by_name(std::vector<std::string> names);

namespace fault_injection {
// Runs after a temporary file is complete and on the disk, just before the rename. When it
// answers false the write stops there as if the game had crashed: commit() fails, the
// temporary file stays behind and the target is untouched. An empty hook removes it.
using BeforeRenameHook = std::function<bool(const std::string& temporary_path, const std::string& target)>;
void set_before_rename_hook(BeforeRenameHook hook);
}  // namespace fault_injection

}  // namespace engine
