/*
 * Reads the three role tables once, at construction, then loads pictures and fonts the first time
 * a role is asked for. Checks add a line to a shared problem list instead of stopping, so one run
 * reports faults across all three tables. Pictures are read before fonts, because a digit font is
 * checked against the picture it is drawn from. At run time an unknown role is logged and
 * remembered, and the caller gets an empty sprite, font or path.
 */
#include "engine/assets.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "engine/core/table.hpp"

namespace engine {
namespace {

// The rows of a role table as column -> cell; an unreadable table, or one whose header is
// not `columns`, is a problem.
std::vector<std::map<std::string, std::string>> read_roles(const std::string& root, const std::string& name,
                                                           const std::vector<std::string>& columns,
                                                           std::vector<std::string>& problems) {
  std::vector<std::map<std::string, std::string>> rows;
  std::optional<Table> table = read_table(root + "/roles/" + name);
  if (!table) {
    problems.push_back(name + ": cannot be read");
    return rows;
  }
  // A wrong header does not end the reading: the rows are still returned, so their own problems
  // are listed in the same run.
  if (table->header != columns) problems.push_back(name + ": header is not the fixed one");
  for (const auto& cells : table->rows) {
    std::map<std::string, std::string> row;
    for (const auto& column : columns) row[column] = table->cell(cells, column);
    // The number of cells the row really has, kept under a key that none of the column lists uses.
    // picture_of reads it to tell a short or long row from one with empty cells.
    row["#cells"] = std::to_string(cells.size());
    rows.push_back(std::move(row));
  }
  return rows;
}

// Digits only, so a sign, a space or a decimal point gives nothing, and a result is never
// negative. The limit of six digits (at most 999999) keeps std::stoi from throwing on a number too
// large for an int.
std::optional<int> whole_number(const std::string& text) {
  if (text.empty() || text.size() > 6 ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoi(text);
}

// A file named by a table stays inside the assets folder.
bool inside(const std::string& file) {
  // Only a whole path part equal to ".." is refused: "fonts/../x.ttf" fails, while
  // "fonts/a..b.ttf" passes.
  std::filesystem::path p(file);
  return !file.empty() && p.is_relative() &&
         std::none_of(p.begin(), p.end(), [](const std::filesystem::path& part) { return part == ".."; });
}

// Width and height from a PNG's IHDR chunk, which always comes first.
std::optional<std::pair<uint32_t, uint32_t>> png_size(const std::string& path) {
  // The 24 bytes are the signature (8), the chunk's length (4) and type (4), then width (4) and
  // height (4), hence the offsets 12, 16 and 20 below. A shorter file fails the read and gives
  // nothing.
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(signature, signature + 8, head) || std::string(head + 12, head + 16) != "IHDR") return std::nullopt;
  auto be32 = [&](int at) {
    // Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 as a plain
    // int would reach the sign bit. The bytes 00 00 01 40 give 256 + 64 = 320.
    return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3];
  };
  return std::pair{be32(16), be32(20)};
}

// The picture of a row, or why the row cannot serve.
std::optional<PictureRole> picture_of(const std::string& root, std::map<std::string, std::string>& row,
                                      std::vector<std::string>& problems) {
  const std::string what = "picture " + row["role"];
  if (row["#cells"] != "7") {
    problems.push_back(what + ": expected 7 cells");
    return std::nullopt;
  }
  auto frames = whole_number(row["frames"]), width = whole_number(row["frame_width"]);
  auto height = whole_number(row["frame_height"]), ox = whole_number(row["origin_x"]),
       oy = whole_number(row["origin_y"]);
  // An origin of 0 is allowed, but a frame count or frame size of 0 is not.
  if (!frames || !width || !height || !ox || !oy || *frames < 1 || *width < 1 || *height < 1) {
    problems.push_back(what + ": frames, frame size and origin must be whole numbers");
    return std::nullopt;
  }
  // An origin equal to the width or height still passes, so a picture can hang from its right or
  // bottom edge. From here on a problem is noted but the row is kept, so a digit font that names
  // this picture does not also report an unknown role.
  if (*ox > *width || *oy > *height) problems.push_back(what + ": origin lies outside its frame");
  const std::string& file = row["file"];
  if (!inside(file)) {
    problems.push_back(what + ": file " + file + " is not inside the assets folder");
    return std::nullopt;
  }
  // The frames lie side by side in one row: 10 frames of 24 x 32 need a PNG of exactly 240 x 32.
  auto size = png_size(root + "/" + file);
  if (!size) {
    problems.push_back(what + ": " + file + " is missing or not a PNG");
  } else if (size->first != uint32_t(*frames * *width) || size->second != uint32_t(*height)) {
    problems.push_back(what + ": " + file + " is " + std::to_string(size->first) + " x " +
                       std::to_string(size->second) + ", the row promises " + std::to_string(*frames * *width) + " x " +
                       std::to_string(*height));
  }
  return PictureRole{file, *frames, *width, *height, double(*ox), double(*oy)};
}

// The font of a row, or why the row cannot serve.
std::optional<FontRole> font_of(const std::string& root, std::map<std::string, std::string>& row,
                                const std::map<std::string, PictureRole>& pictures,
                                std::vector<std::string>& problems) {
  const std::string what = "font " + row["role"];
  FontRole font{row["kind"], row["source"], 0, row["chars"]};
  const std::string& size = row["size"];
  if (font.kind == "ttf") {
    auto points = whole_number(size);
    if (!points || *points < 1) problems.push_back(what + ": a ttf font needs a size in points");
    // A bad size is already listed as a problem; 0 stands in for it so the remaining checks can
    // still run.
    font.size = points.value_or(0);
    if (!inside(font.source) || font.source.rfind("fonts/", 0) != 0 ||
        std::filesystem::path(font.source).extension() != ".ttf") {
      problems.push_back(what + ": source " + font.source + " is not a .ttf under fonts/");
      return std::nullopt;
    }
    if (!file_exists(root + "/" + font.source)) problems.push_back(what + ": missing file " + font.source);
  } else if (font.kind == "digits") {
    // Needs the pictures map already filled. Each char takes one frame, so "0123456789" needs a
    // picture of 10 frames; chars are counted as bytes.
    auto picture = pictures.find(font.source);
    if (picture == pictures.end()) {
      problems.push_back(what + ": unknown picture role " + font.source);
    } else if (int(font.chars.size()) != picture->second.frames) {
      problems.push_back(what + ": " + std::to_string(font.chars.size()) + " chars for " +
                         std::to_string(picture->second.frames) + " frames of " + font.source);
    }
    if (!size.empty()) problems.push_back(what + ": a digit font has no size");
    if (std::set<char>(font.chars.begin(), font.chars.end()).size() != font.chars.size())
      problems.push_back(what + ": a char appears twice");
  } else {
    // Dropping unknown kinds here is what lets Assets::font treat every kind other than "digits"
    // as a ttf file.
    problems.push_back(what + ": unknown kind " + font.kind);
    return std::nullopt;
  }
  return font;
}

}  // namespace

std::string assets_folder() {
  // A variable that is set but empty counts as not set.
  if (const char* named = std::getenv("PELLOMIRA_ASSETS"); named && *named) return named;
  // An installed program finds its files from where it lies, whatever the prefix; a
  // program in the build folder has no such folder beside it.
  std::error_code error;
  // The error_code form does not throw: where the link cannot be read, the source tree's folder is
  // used.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path installed = (self.parent_path() / PELLOMIRA_INSTALLED_ASSETS).lexically_normal();
    // The picture table serves as the sign that this really is an installed assets folder.
    if (file_exists((installed / "roles" / "pictures.tsv").string())) return installed.string();
  }
  return PELLOMIRA_ASSETS_DIR;
}

Assets::Assets(std::string root) : root_(std::move(root)) {
  // Pictures and fonts share one name space: a digit font is drawn from its picture.
  std::set<std::string> roles;
  // Reports the repeat under the table where it is met second; the row itself is still processed.
  const auto claim = [&](const std::string& table, const std::string& role) {
    if (!roles.insert(role).second) problems_.push_back(table + ": role " + role + " appears twice");
  };
  for (auto& row :
       read_roles(root_, "pictures.tsv",
                  {"role", "file", "frames", "frame_width", "frame_height", "origin_x", "origin_y"}, problems_)) {
    claim("pictures.tsv", row["role"]);
    if (auto picture = picture_of(root_, row, problems_)) pictures_[row["role"]] = *picture;
  }
  for (auto& row : read_roles(root_, "fonts.tsv", {"role", "kind", "source", "size", "chars"}, problems_)) {
    claim("fonts.tsv", row["role"]);
    if (auto font = font_of(root_, row, pictures_, problems_)) fonts_[row["role"]] = *font;
  }
  for (auto& row : read_roles(root_, "sounds.tsv", {"role", "kind", "file"}, problems_)) {
    // Sound roles are not claimed, so a sound may share its name with a picture or a font.
    SoundRole role{row["kind"], row["file"]};
    if (!inside(role.file) || !file_exists(path(role.file)))
      problems_.push_back("sound " + row["role"] + ": missing file " + role.file);
    sounds_[row["role"]] = role;
  }
}

const Sprite& Assets::sprite(Graphics& graphics, const std::string& role) {
  // The reference handed out stays valid while other roles are loaded, because std::map does not
  // move its entries. layered_sprite relies on this when it holds two sprites at once.
  auto loaded = loaded_sprites_.find(role);
  if (loaded != loaded_sprites_.end()) return loaded->second;
  Sprite sprite;
  auto it = pictures_.find(role);
  if (it == pictures_.end()) {
    log_line("assets: no picture role " + role);
    // The empty sprite is stored below like a loaded one, so the next request finds it and does
    // not log again.
    unknown_roles_.insert("picture " + role);
  } else {
    // Small pictures stay loaded: all of them together hold a few megabytes, and reading
    // them again would cost more than it saves.
    const PictureRole& picture = it->second;
    // Decoded size at 4 bytes a pixel. Four frames of 128 x 64 make 512 * 64 * 4 = 131072 bytes,
    // exactly the limit, and so count as large.
    const std::size_t bytes = std::size_t(picture.frames * picture.frame_width) * std::size_t(picture.frame_height) * 4;
    sprite = graphics.load_sprite(path(picture.file), picture.frames, picture.origin_x, picture.origin_y,
                                  bytes >= smallest_released_picture ? Keeping::while_drawn : Keeping::for_good);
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
    unknown_roles_.insert("font " + role);
  } else if (it->second.kind == "digits") {
    // Going through sprite() shares the picture with anyone who draws it directly, and logs the
    // picture role if it is unknown.
    font = graphics.make_digit_font(sprite(graphics, it->second.source), it->second.chars);
  } else {
    font = graphics.load_font(path(it->second.source), it->second.size);
  }
  return loaded_fonts_.emplace(role, std::move(font)).first->second;
}

const Sprite& Assets::layered_sprite(Graphics& graphics, const std::string& under, const std::string& over) {
  // The order is part of the key: "a+b" and "b+a" are different pictures.
  const std::string key = under + "+" + over;
  auto made = layered_sprites_.find(key);
  if (made != layered_sprites_.end()) return made->second;
  Sprite layered = graphics.layered_sprite(sprite(graphics, under), sprite(graphics, over));
  return layered_sprites_.emplace(key, std::move(layered)).first->second;
}

void Assets::release_unused(Graphics& graphics, uint64_t frame) {
  // No entry leaves the maps here, so references given out earlier remain valid; only what
  // Graphics holds for them is let go.
  for (const auto& [role, font] : loaded_fonts_) graphics.release_text_not_drawn_since(font, frame);
  graphics.release_pictures_not_drawn_since(frame);
}

std::string Assets::sound_path(const std::string& role) const {
  auto it = sounds_.find(role);
  if (it == sounds_.end()) {
    // Nothing is cached for sounds, so each request for an unknown role logs again, while the set
    // keeps a single entry.
    log_line("assets: no sound role " + role);
    unknown_roles_.insert("sound " + role);
    return {};
  }
  return path(it->second.file);
}

}  // namespace engine
