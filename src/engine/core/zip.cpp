#include "engine/core/zip.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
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

// The first `count` steps as a path below the archive's folder ("PM001/Tune.ssc").
std::string joined(const std::vector<std::string>& steps, size_t count) {
  std::string path;
  for (size_t i = 0; i < count; ++i) path += (i ? "/" : "") + steps[i];
  return path;
}

std::string path_below(const std::string& folder, const std::vector<std::string>& steps, size_t count) {
  return count == 0 ? folder : folder + "/" + joined(steps, count);
}

// The rules' list of files, and the folders on their way, as paths below the target.
struct AllowedPaths {
  std::set<std::string> files, folders;
  bool any = true;

  explicit AllowedPaths(const std::vector<std::string>& allowed) : any(allowed.empty()) {
    for (const std::string& file : allowed) {
      files.insert(file);
      for (size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1)) {
        folders.insert(file.substr(0, slash));
      }
    }
  }
};

// Refuses files the rules do not allow, and a path that one entry makes a file and
// another a folder (the folder would be made first and the file could never replace it).
std::string check_plan(const std::vector<PlannedEntry>& plan, const AllowedPaths& allowed) {
  std::set<std::string> files, folders;
  for (const PlannedEntry& planned : plan) {
    const size_t depth = planned.steps.size() - (planned.is_folder ? 0 : 1);
    for (size_t d = 1; d <= depth; ++d) folders.insert(joined(planned.steps, d));
    if (planned.is_folder) {
      if (!allowed.any && !allowed.folders.contains(joined(planned.steps, depth))) {
        return "folder '" + planned.name + "' is not one the archive may hold";
      }
      continue;
    }
    const std::string path = joined(planned.steps, planned.steps.size());
    if (!allowed.any && !allowed.files.contains(path)) {
      return "entry '" + planned.name + "' is not one of the files the archive may hold";
    }
    files.insert(path);
  }
  for (const std::string& file : files) {
    if (folders.contains(file)) return "'" + file + "' is both a file and a folder in the archive";
  }
  return "";
}

// The sizes the directory announces, added up without overflow.
std::string check_announced_size(zip_t* archive, const std::vector<PlannedEntry>& plan, std::int64_t limit) {
  zip_uint64_t total = 0;
  for (const PlannedEntry& planned : plan) {
    if (planned.is_folder) continue;
    zip_stat_t stat;
    if (zip_stat_index(archive, planned.index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
      return "entry '" + planned.name + "' has no readable size";
    }
    if (stat.size > static_cast<zip_uint64_t>(limit) - total) {
      return "its files would take more than " + std::to_string(limit) + " bytes unpacked";
    }
    total += stat.size;
  }
  return "";
}

// Writes one entry to its temporary file; `budget` is what the whole archive may still
// take, and shrinks by what was written.
std::string unpack_file(zip_t* archive, const PlannedEntry& planned, AtomicFileWriter& writer, std::int64_t& budget,
                        const UnpackRules& rules) {
  Entry entry(zip_fopen_index(archive, planned.index, 0));
  if (!entry) {
    return "cannot read entry '" + planned.name + "': " + zip_error_strerror(zip_get_error(archive));
  }
  zip_stat_t stat;
  zip_stat_init(&stat);
  zip_stat_index(archive, planned.index, 0, &stat);  // read before, in check_announced_size
  std::int64_t announced = static_cast<std::int64_t>(stat.size);
  std::vector<char> buffer(1 << 16);
  zip_int64_t got;
  while ((got = zip_fread(entry.get(), buffer.data(), buffer.size())) > 0) {
    if (rules.cancel && rules.cancel->load()) return "cancelled";
    announced -= got;
    budget -= got;
    if (announced < 0) return "entry '" + planned.name + "' holds more than its directory says";
    if (budget < 0) {
      return "its files take more than " + std::to_string(rules.max_unpacked_bytes) + " bytes unpacked";
    }
    if (!writer.write({buffer.data(), static_cast<size_t>(got)})) return writer.error();
  }
  if (got < 0) {
    // Also a damaged entry whose checksum does not match: the file is not put in place.
    return "cannot read entry '" + planned.name + "': " + zip_file_strerror(entry.get());
  }
  return "";
}

// Folders made for an archive that was then given up are removed again, deepest first;
// only empty ones, so nothing that was there before goes.
class MadeFolders {
 public:
  ~MadeFolders() {
    if (kept_) return;
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) ::rmdir(folder->c_str());
  }
  bool make(const std::string& path) {
    if (directory_exists(path)) return true;
    if (!make_directory(path)) return false;
    made_.push_back(path);
    return true;
  }
  bool make_all(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !directory_exists(path.substr(0, slash))) {
      if (!make_all(path.substr(0, slash))) return false;
    }
    return make(path);
  }
  void keep() { kept_ = true; }

 private:
  std::vector<std::string> made_;
  bool kept_ = false;
};

}  // namespace

ZipResult extract_zip(const std::string& archive_path, const std::string& folder, const UnpackRules& rules) {
  int open_error = 0;
  Archive archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &open_error));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, open_error);
    ZipResult result{false, "cannot open archive " + archive_path + ": " + zip_error_strerror(&error)};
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
  std::string problem = check_plan(plan, AllowedPaths(rules.allowed_files));
  if (problem.empty()) problem = check_announced_size(archive.get(), plan, rules.max_unpacked_bytes);
  if (!problem.empty()) return {false, refused + problem};

  // Everything is unpacked into temporary files first; only a complete archive is put in place.
  const std::string stopped = "unpacking " + archive_path + " stopped, nothing unpacked: ";
  MadeFolders made;
  if (!made.make_all(folder)) return {false, stopped + "cannot make the folder " + folder};
  std::vector<std::unique_ptr<AtomicFileWriter>> writers;
  std::int64_t budget = rules.max_unpacked_bytes;
  for (const PlannedEntry& planned : plan) {
    const size_t folders = planned.steps.size() - (planned.is_folder ? 0 : 1);
    for (size_t depth = 1; depth <= folders; ++depth) {
      const std::string path = path_below(folder, planned.steps, depth);
      if (!made.make(path)) return {false, stopped + "cannot make the folder " + path};
    }
    if (planned.is_folder) continue;
    auto writer = std::make_unique<AtomicFileWriter>(path_below(folder, planned.steps, planned.steps.size()));
    if (!writer->ok()) return {false, stopped + writer->error()};
    problem = unpack_file(archive.get(), planned, *writer, budget, rules);
    if (!problem.empty()) return {false, stopped + problem};
    writers.push_back(std::move(writer));
  }
  made.keep();
  for (size_t i = 0; i < writers.size(); ++i) {
    if (!writers[i]->commit()) {
      return {false,
              "unpacking " + archive_path + " stopped after " + std::to_string(i) + " files: " + writers[i]->error()};
    }
  }
  return {true, "unpacked " + std::to_string(writers.size()) + " files from " + archive_path + " into " + folder};
}

#ifdef __EMSCRIPTEN__
// A page has no threads: poll() unpacks the next archive between two frames.
Unpacker::Unpacker() {}
#else
Unpacker::Unpacker() : thread_([this] { run(); }) {}
#endif

Unpacker::~Unpacker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  cancel_ = true;
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

int Unpacker::unpack(std::string archive, std::string folder, UnpackRules rules) {
  rules.cancel = &cancel_;
  std::lock_guard lock(mutex_);
  const int id = next_id_++;
  waiting_.push_back({id, std::move(archive), std::move(folder), std::move(rules)});
  wake_.notify_all();
  return id;
}

std::vector<UnpackEvent> Unpacker::poll() {
  if (!thread_.joinable() && !waiting_.empty()) {
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    ZipResult result = extract_zip(job.archive, job.folder, job.rules);
    done_.push_back({job.id, std::move(job.archive), std::move(job.folder), std::move(result)});
  }
  std::lock_guard lock(mutex_);
  return std::exchange(done_, {});
}

void Unpacker::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    ZipResult result = extract_zip(job.archive, job.folder, job.rules);
    lock.lock();
    done_.push_back({job.id, std::move(job.archive), std::move(job.folder), std::move(result)});
  }
}

}  // namespace engine
