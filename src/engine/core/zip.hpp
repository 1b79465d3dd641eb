#pragma once
// Unpacking zip archives (the tune packs) into a folder, at once or on a worker thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

struct ZipResult {
  bool ok = false;
  std::string message;  // what was unpacked, or why nothing was
};

// What an archive may hold. An archive that breaks a rule is refused whole.
struct UnpackRules {
  // The only files the archive may hold, as paths below the folder ("PM001/Tune.ssc");
  // folders on their way are allowed too. Empty: any file that stays inside the folder.
  std::vector<std::string> allowed_files;
  // The most bytes all files together may take once unpacked: checked against the sizes
  // the archive's directory announces before anything is written, and counted again while
  // writing, since a hostile directory may understate them.
  std::int64_t max_unpacked_bytes = std::int64_t{1} << 30;
  // Stops the work as soon as it turns true (the game is closing); nothing is put in place.
  const std::atomic<bool>* cancel = nullptr;
};

// Unpacks the archive below the folder, making the folders it needs; a file replaces one
// of the same name. Either every file is put in place or none is: each is written to a
// temporary file first, and all are renamed into place only once all are complete. An
// archive with any entry that would land outside the folder (an absolute path, a drive
// letter, a ".." step, a link, or a folder inside the target that is a link or a file),
// with a file the rules do not allow, or larger than they allow, is refused before
// anything is written.
ZipResult extract_zip(const std::string& archive, const std::string& folder, const UnpackRules& rules = {});

// The end of an unpacking job, handed to the frame thread like an HTTP reply.
struct UnpackEvent {
  int id = 0;
  std::string archive;
  std::string folder;
  ZipResult result;
};

// Runs unpacking jobs one after another on a worker thread, so that a large archive never
// holds up a frame. The frame thread starts jobs and collects their ends with poll().
class Unpacker {
 public:
  Unpacker();
  // Cancels the job that runs (nothing of it is put in place) and drops those waiting.
  ~Unpacker();
  Unpacker(const Unpacker&) = delete;
  Unpacker& operator=(const Unpacker&) = delete;

  // The job's id comes back with its event. The rules' own cancel flag is replaced by the
  // unpacker's.
  int unpack(std::string archive, std::string folder, UnpackRules rules = {});
  std::vector<UnpackEvent> poll();

 private:
  struct Job {
    int id;
    std::string archive, folder;
    UnpackRules rules;
  };
  void run();

  std::mutex mutex_;  // guards what follows
  std::condition_variable wake_;
  std::deque<Job> waiting_;
  std::vector<UnpackEvent> done_;
  int next_id_ = 1;
  bool stopping_ = false;

  std::atomic<bool> cancel_{false};
  std::thread thread_;  // started last, once every member above exists
};

}  // namespace engine
