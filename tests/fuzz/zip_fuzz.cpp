// Fuzz target for unpacking archives: any bytes as a tune pack's archive must either be
// refused with nothing written, or unpack only the files the pack may hold, within the
// size limit, and nothing outside the folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/core/files.hpp"
#include "engine/core/zip.hpp"

namespace {

namespace fs = std::filesystem;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr std::int64_t limit = 1 << 20;

const fs::path& work_folder() {
  static const fs::path folder = [] {
    const fs::path base = fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
    fs::path made = base / ("pellomira-zip-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(made);
    return made;
  }();
  return folder;
}

// Every file below the folder, none a link, together within the limit; the folder and the
// archive are all there is in the work folder.
void check_unpacked(const fs::path& target, bool only_pack_files) {
  std::int64_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(target)) {
    check(!entry.is_symlink());
    if (!entry.is_regular_file()) continue;
    total += static_cast<std::int64_t>(entry.file_size());
    if (only_pack_files) {
      const std::string name = fs::relative(entry.path(), target).string();
      check(name == "PM001/Tune.ssc" || name == "PM001/Tune.png" || name == "PM001/Tune.ogg");
    }
  }
  check(total <= limit);
  for (const auto& entry : fs::directory_iterator(work_folder())) {
    const std::string name = entry.path().filename().string();
    check(name == "pack.zip" || name == "target");
  }
}

void unpack(const std::string& archive, const fs::path& target, const engine::UnpackRules& rules) {
  const engine::ZipResult result = engine::extract_zip(archive, target.string(), rules);
  if (result.ok) {
    check_unpacked(target, !rules.allowed_files.empty());
  } else {
    check(!result.message.empty());
    // Refused or stopped: nothing was put in place.
    check(!fs::exists(target) || fs::is_empty(target));
  }
  std::error_code ignored;
  fs::remove_all(target, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path archive = work_folder() / "pack.zip";
  check(engine::write_file_atomic(archive.string(), std::string_view(reinterpret_cast<const char*>(data), size)));
  engine::UnpackRules any;
  any.max_unpacked_bytes = limit;
  unpack(archive.string(), work_folder() / "target", any);
  engine::UnpackRules pack = any;
  pack.allowed_files = {"PM001/Tune.ssc", "PM001/Tune.png", "PM001/Tune.ogg"};
  unpack(archive.string(), work_folder() / "target", pack);
  return 0;
}
