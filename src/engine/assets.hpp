#pragma once
// Pictures, fonts and sounds by role. The role tables (assets/roles/*.tsv) say which file
// plays each role, with its frames and origin; nothing is loaded any other way.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/graphics.hpp"

namespace engine {

struct PictureRole {
  std::string file;
  int frames = 1, frame_width = 0, frame_height = 0;
  double origin_x = 0, origin_y = 0;
};

struct FontRole {
  std::string kind;    // "ttf" or "digits"
  std::string source;  // a .ttf file, or the picture role of the digits
  int size = 0;
  std::string chars;
};

struct SoundRole {
  std::string kind;  // "effect" or "music"
  std::string file;
};

// The folder of the game's own files: PELLOMIRA_ASSETS when it is set; else the data
// folder of an installed game (share/pellomira beside the folder of its program); else the
// assets folder of the source tree the program was built from.
std::string assets_folder();

class Assets {
 public:
  // Reads every table under root/roles and checks each row against the file it names
  // (a picture's size must be its frames side by side). Problems are listed by
  // problems(), each with its role; the game refuses to start on any.
  explicit Assets(std::string root);

  const std::vector<std::string>& problems() const { return problems_; }
  const std::string& root() const { return root_; }
  std::string path(const std::string& file) const { return root_ + "/" + file; }

  bool has_picture(const std::string& role) const { return pictures_.count(role) != 0; }
  const std::map<std::string, PictureRole>& pictures() const { return pictures_; }
  const std::map<std::string, FontRole>& fonts() const { return fonts_; }
  const std::map<std::string, SoundRole>& sounds() const { return sounds_; }

  // Loaded on first use and kept. An unknown role logs once and draws nothing.
  const Sprite& sprite(Graphics& graphics, const std::string& role);
  const Font& font(Graphics& graphics, const std::string& role);
  // The picture `under` with `over` drawn on it (Graphics::layered_sprite), made once and kept.
  const Sprite& layered_sprite(Graphics& graphics, const std::string& under, const std::string& over);
  // Pictures of at least this many bytes (decoded) are let go of while nobody draws them.
  static constexpr std::size_t smallest_released_picture = 128 * 1024;
  // Lets go of the large pictures and the texts laid out in the fonts that were not drawn in
  // `frame` or later (they are read again when next drawn).
  void release_unused(Graphics& graphics, uint64_t frame);
  // Full path of a sound role's file; empty (and a log line) when the role is unknown.
  std::string sound_path(const std::string& role) const;
  // Every role asked for that no table has ("picture NAME", "font NAME", "sound NAME").
  const std::set<std::string>& unknown_roles() const { return unknown_roles_; }

 private:
  std::string root_;
  std::vector<std::string> problems_;
  std::map<std::string, PictureRole> pictures_;
  std::map<std::string, FontRole> fonts_;
  std::map<std::string, SoundRole> sounds_;
  std::map<std::string, Sprite> loaded_sprites_;
  std::map<std::string, Font> loaded_fonts_;
  std::map<std::string, Sprite> layered_sprites_;  // by "under+over"
  mutable std::set<std::string> unknown_roles_;
};

}  // namespace engine
