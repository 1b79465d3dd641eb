#pragma once
// Unpacking zip archives (the tune packs) into a folder.
#include <string>

namespace engine {

struct ZipResult {
  bool ok = false;
  std::string message;  // what was unpacked, or why nothing (or not everything) was
};

// Unpacks every entry of the archive below the folder, making the folders it needs; each
// file is put in place whole (temporary file and rename), replacing one of the same name.
// An archive with any entry that would land outside the folder (an absolute path, a drive
// letter, a ".." step, a link, or a folder inside the target that is a link or a file) is
// refused as a whole, before anything is written.
ZipResult extract_zip(const std::string& archive, const std::string& folder);

}  // namespace engine
