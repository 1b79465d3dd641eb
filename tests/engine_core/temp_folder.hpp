/*
 * Ties a uniquely named folder under the system's temporary directory to the lifetime of one
 * object.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/files.hpp"

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/pellomira-XXXXXX";
    // mkdtemp replaces the X's inside the string itself. If it fails the path stays empty, and the
    // destructor then deletes nothing.
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    if (!path_.empty()) engine::delete_tree(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};
