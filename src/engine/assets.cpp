#include "engine/assets.hpp"

#include <cstdlib>

#include "engine/core/files.hpp"
#include "engine/core/table.hpp"
#include "engine/core/log.hpp"

namespace engine {
namespace {

// The rows of a role table as column -> cell; an unreadable table is a problem.
std::vector<std::map<std::string, std::string>> read_roles(const std::string& path, std::vector<std::string>& problems) {
  std::vector<std::map<std::string, std::string>> rows;
  std::optional<Table> table = read_table(path);
  if (!table) {
    problems.push_back("cannot read the role table " + path);
    return rows;
  }
  for (const auto& cells : table->rows) {
    std::map<std::string, std::string> row;
    for (const auto& column : table->header) row[column] = table->cell(cells, column);
    rows.push_back(std::move(row));
  }
  return rows;
}

int to_int(const std::string& text) { return std::atoi(text.c_str()); }
double to_double(const std::string& text) { return std::atof(text.c_str()); }

}  // namespace

Assets::Assets(std::string root) : root_(std::move(root)) {
  for (auto& row : read_roles(root_ + "/roles/pictures.tsv", problems_)) {
    PictureRole role{row["file"], std::max(1, to_int(row["frames"])), to_int(row["frame_width"]),
                     to_int(row["frame_height"]), to_double(row["origin_x"]), to_double(row["origin_y"])};
    if (!file_exists(path(role.file))) problems_.push_back("picture " + row["role"] + ": missing file " + role.file);
    pictures_[row["role"]] = role;
  }
  for (auto& row : read_roles(root_ + "/roles/fonts.tsv", problems_)) {
    FontRole role{row["kind"], row["source"], to_int(row["size"]), row["chars"]};
    if (role.kind == "ttf" && !file_exists(path(role.source)))
      problems_.push_back("font " + row["role"] + ": missing file " + role.source);
    if (role.kind == "digits" && !pictures_.count(role.source))
      problems_.push_back("font " + row["role"] + ": unknown picture role " + role.source);
    fonts_[row["role"]] = role;
  }
  for (auto& row : read_roles(root_ + "/roles/sounds.tsv", problems_)) {
    SoundRole role{row["kind"], row["file"]};
    if (!file_exists(path(role.file))) problems_.push_back("sound " + row["role"] + ": missing file " + role.file);
    sounds_[row["role"]] = role;
  }
}

const Sprite& Assets::sprite(Graphics& graphics, const std::string& role) {
  auto loaded = loaded_sprites_.find(role);
  if (loaded != loaded_sprites_.end()) return loaded->second;
  Sprite sprite;
  auto it = pictures_.find(role);
  if (it == pictures_.end()) {
    log_line("assets: no picture role " + role);
  } else {
    sprite = graphics.load_sprite(path(it->second.file), it->second.frames, it->second.origin_x, it->second.origin_y);
  }
  return loaded_sprites_.emplace(role, std::move(sprite)).first->second;
}

const Font& Assets::font(Graphics& graphics, const std::string& role) {
  auto loaded = loaded_fonts_.find(role);
  if (loaded != loaded_fonts_.end()) return loaded->second;
  Font font;
  auto it = fonts_.find(role);
  if (it == fonts_.end()) {
    log_line("assets: no font role " + role);
  } else if (it->second.kind == "digits") {
    font = graphics.make_digit_font(sprite(graphics, it->second.source), it->second.chars);
  } else {
    font = graphics.load_font(path(it->second.source), it->second.size);
  }
  return loaded_fonts_.emplace(role, std::move(font)).first->second;
}

std::string Assets::sound_path(const std::string& role) const {
  auto it = sounds_.find(role);
  if (it == sounds_.end()) {
    log_line("assets: no sound role " + role);
    return {};
  }
  return path(it->second.file);
}

}  // namespace engine
