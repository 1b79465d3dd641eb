#include "engine/core/zip.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/files.hpp"

namespace engine {
namespace {

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// One entry as it will be written: its path below the folder, step by step.
struct PlannedEntry {
  zip_uint64_t index = 0;
  std::string name;
  std::vector<std::string> steps;
  bool is_folder = false;
};

bool is_drive_letter(const std::string& step) {
  return step.size() >= 2 && step[1] == ':' &&
         ((step[0] >= 'A' && step[0] <= 'Z') || (step[0] >= 'a' && step[0] <= 'z'));
}

bool is_link(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
    return false;
  }
  return system == ZIP_OPSYS_UNIX && S_ISLNK(static_cast<mode_t>(attributes >> 16));
}

// The reason the entry may not be unpacked, or nothing when it may. Archives made on
// other systems use '\' between folders, so it separates steps here too.
std::string plan_entry(zip_t* archive, zip_uint64_t index, PlannedEntry& planned) {
  const char* raw_name = zip_get_name(archive, index, 0);
  if (!raw_name) return "entry " + std::to_string(index) + " has no readable name";
  planned.index = index;
  planned.name = raw_name;
  const std::string& name = planned.name;
  const std::string quoted = "entry '" + name + "'";
  if (name.empty()) return "entry " + std::to_string(index) + " has an empty name";
  if (name.front() == '/' || name.front() == '\\') return quoted + " has an absolute path";
  if (is_link(archive, index)) return quoted + " is a link";
  planned.is_folder = name.back() == '/' || name.back() == '\\';
  std::string step;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/' && name[i] != '\\') {
      step += name[i];
      continue;
    }
    if (step == "..") return quoted + " steps out of its folder with \"..\"";
    if (planned.steps.empty() && is_drive_letter(step)) return quoted + " names a drive";
    if (!step.empty() && step != ".") planned.steps.push_back(step);
    step.clear();
  }
  if (planned.steps.empty()) return quoted + " names no file";
  return "";
}

// What already stands in the folder must not lead elsewhere: every folder on the way has
// to be a real folder (not a link), and a file may not replace a folder.
std::string check_target(const std::string& folder, const PlannedEntry& planned) {
  std::string path = folder;
  for (size_t i = 0; i < planned.steps.size(); ++i) {
    path += "/" + planned.steps[i];
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return "";  // nothing there yet
    const bool last = i + 1 == planned.steps.size();
    if (last && !planned.is_folder) {
      if (S_ISDIR(info.st_mode)) return "entry '" + planned.name + "' would replace a folder";
      return "";
    }
    if (!S_ISDIR(info.st_mode)) {
      return "entry '" + planned.name + "' would pass through " + path + ", which is not a folder";
    }
  }
  return "";
}

std::string path_below(const std::string& folder, const std::vector<std::string>& steps,
                       size_t count) {
  std::string path = folder;
  for (size_t i = 0; i < count; ++i) path += "/" + steps[i];
  return path;
}

std::string unpack_file(zip_t* archive, const PlannedEntry& planned, const std::string& path) {
  Entry entry(zip_fopen_index(archive, planned.index, 0));
  if (!entry) {
    return "cannot read entry '" + planned.name +
           "': " + zip_error_strerror(zip_get_error(archive));
  }
  AtomicFileWriter writer(path);
  std::vector<char> buffer(1 << 16);
  zip_int64_t got;
  while ((got = zip_fread(entry.get(), buffer.data(), buffer.size())) > 0) {
    if (!writer.write({buffer.data(), static_cast<size_t>(got)})) return writer.error();
  }
  if (got < 0) {
    // Also a damaged entry whose checksum does not match: the file is not put in place.
    return "cannot read entry '" + planned.name + "': " + zip_file_strerror(entry.get());
  }
  if (!writer.commit()) return writer.error();
  return "";
}

}  // namespace

ZipResult extract_zip(const std::string& archive_path, const std::string& folder) {
  int open_error = 0;
  Archive archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &open_error));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, open_error);
    ZipResult result{false,
                     "cannot open archive " + archive_path + ": " + zip_error_strerror(&error)};
    zip_error_fini(&error);
    return result;
  }
  const std::string refused = "archive " + archive_path + " refused, nothing unpacked: ";

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  std::vector<PlannedEntry> plan(static_cast<size_t>(std::max<zip_int64_t>(count, 0)));
  for (size_t i = 0; i < plan.size(); ++i) {
    std::string problem = plan_entry(archive.get(), i, plan[i]);
    if (problem.empty()) problem = check_target(folder, plan[i]);
    if (!problem.empty()) return {false, refused + problem};
  }

  if (!make_directories(folder)) return {false, "cannot make the folder " + folder};
  size_t files = 0;
  for (const PlannedEntry& planned : plan) {
    const size_t folders = planned.steps.size() - (planned.is_folder ? 0 : 1);
    for (size_t depth = 1; depth <= folders; ++depth) {
      const std::string path = path_below(folder, planned.steps, depth);
      if (!make_directory(path)) return {false, "cannot make the folder " + path};
    }
    if (planned.is_folder) continue;
    const std::string problem = unpack_file(
        archive.get(), planned, path_below(folder, planned.steps, planned.steps.size()));
    if (!problem.empty()) {
      return {false, "unpacking " + archive_path + " stopped after " + std::to_string(files) +
                         " files: " + problem};
    }
    ++files;
  }
  return {true,
          "unpacked " + std::to_string(files) + " files from " + archive_path + " into " + folder};
}

}  // namespace engine
