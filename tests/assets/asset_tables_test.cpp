// The picture and font tables are the only way the game finds its art: every row must
// name a real file whose size matches the frames the row promises, and every role the
// game draws must be there. PNG sizes are read from the file header, so no SDL is needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/table.hpp"

namespace fs = std::filesystem;

namespace {

using engine::Table;

std::optional<Table> read_table(const fs::path& path) { return engine::read_table(path.string()); }

// Width and height from a PNG's IHDR chunk, which always comes first.
std::optional<std::pair<uint32_t, uint32_t>> png_size(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(signature, signature + 8, head) || std::string(head + 12, head + 16) != "IHDR")
    return std::nullopt;
  auto be32 = [&](int at) {
    return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3];
  };
  return std::pair{be32(16), be32(20)};
}

std::optional<int> whole_number(const std::string& text) {
  if (text.empty() || text.size() > 6 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  return std::stoi(text);
}

// A file named by a table stays inside the assets folder.
bool inside(const std::string& file) {
  fs::path p(file);
  return !file.empty() && p.is_relative() &&
         std::none_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
}

struct Check {
  std::vector<std::string> problems;
  std::map<std::string, int> picture_frames;  // role -> frames
  std::set<std::string> roles;

  void problem(const std::string& text) { problems.push_back(text); }
  void role(const std::string& name, const std::string& table) {
    if (!roles.insert(name).second) problem(table + ": role " + name + " appears twice");
  }
};

void check_pictures(const fs::path& assets, Check& check) {
  auto table = read_table(assets / "roles/pictures.tsv");
  if (!table) return check.problem("pictures.tsv: cannot be read");
  const std::vector<std::string> header{"role", "file", "frames", "frame_width", "frame_height", "origin_x", "origin_y"};
  if (table->header != header) check.problem("pictures.tsv: header is not the fixed one");
  for (const auto& row : table->rows) {
    const std::string role = row.empty() ? "?" : row[0];
    if (row.size() != header.size()) {
      check.problem("picture " + role + ": expected 7 cells");
      continue;
    }
    check.role(role, "pictures.tsv");
    auto frames = whole_number(row[2]), width = whole_number(row[3]), height = whole_number(row[4]);
    auto ox = whole_number(row[5]), oy = whole_number(row[6]);
    if (!frames || !width || !height || !ox || !oy || *frames < 1 || *width < 1 || *height < 1) {
      check.problem("picture " + role + ": frames, frame size and origin must be whole numbers");
      continue;
    }
    check.picture_frames[role] = *frames;
    if (*ox > *width || *oy > *height) check.problem("picture " + role + ": origin lies outside its frame");
    if (!inside(row[1])) {
      check.problem("picture " + role + ": file " + row[1] + " is not inside the assets folder");
      continue;
    }
    auto size = png_size(assets / row[1]);
    if (!size) {
      check.problem("picture " + role + ": " + row[1] + " is missing or not a PNG");
      continue;
    }
    if (size->first != uint32_t(*frames * *width) || size->second != uint32_t(*height))
      check.problem("picture " + role + ": " + row[1] + " is " + std::to_string(size->first) + " x " +
                    std::to_string(size->second) + ", the row promises " + std::to_string(*frames * *width) +
                    " x " + std::to_string(*height));
  }
}

void check_fonts(const fs::path& assets, Check& check) {
  auto table = read_table(assets / "roles/fonts.tsv");
  if (!table) return check.problem("fonts.tsv: cannot be read");
  const std::vector<std::string> header{"role", "kind", "source", "size", "chars"};
  if (table->header != header) check.problem("fonts.tsv: header is not the fixed one");
  for (auto row : table->rows) {
    const std::string role = row.empty() ? "?" : row[0];
    row.resize(header.size());
    check.role(role, "fonts.tsv");
    const std::string &kind = row[1], &source = row[2], &size = row[3], &chars = row[4];
    if (kind == "ttf") {
      auto points = whole_number(size);
      if (!points || *points < 1) check.problem("font " + role + ": a ttf font needs a size in points");
      if (!inside(source) || source.rfind("fonts/", 0) != 0 || fs::path(source).extension() != ".ttf")
        check.problem("font " + role + ": source " + source + " is not a .ttf under fonts/");
      else if (!fs::is_regular_file(assets / source))
        check.problem("font " + role + ": missing file " + source);
    } else if (kind == "digits") {
      auto picture = check.picture_frames.find(source);
      if (picture == check.picture_frames.end())
        check.problem("font " + role + ": unknown picture role " + source);
      else if (int(chars.size()) != picture->second)
        check.problem("font " + role + ": " + std::to_string(chars.size()) + " chars for " +
                      std::to_string(picture->second) + " frames of " + source);
      if (!size.empty()) check.problem("font " + role + ": a digit font has no size");
      if (std::set<char>(chars.begin(), chars.end()).size() != chars.size())
        check.problem("font " + role + ": a char appears twice");
    } else {
      check.problem("font " + role + ": unknown kind " + kind);
    }
  }
}

Check check_tables(const fs::path& assets) {
  Check check;
  check_pictures(assets, check);
  check_fonts(assets, check);
  return check;
}

// Roles documented in roles/README.md: lines "- `role`: where it is used".
std::set<std::string> readme_roles(const fs::path& assets) {
  std::set<std::string> roles;
  std::ifstream in(assets / "roles/README.md");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("- `", 0) == 0) roles.insert(line.substr(3, line.find('`', 3) - 3));
  return roles;
}

const fs::path kAssets = PELLOMIRA_ASSETS_DIR;

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  return all;
}

TEST(AssetTables, EveryRowNamesAFileOfTheSizeItPromises) {
  auto check = check_tables(kAssets);
  EXPECT_TRUE(check.problems.empty()) << joined(check.problems);
  EXPECT_GT(check.picture_frames.size(), 0u);
}

// The roles the game's screens draw by name; the README says where each one is used.
const std::vector<std::string> kGameRoles = {
    // built-in noteskin
    "recei", "noteskin_down_left", "noteskin_up_left", "noteskin_center", "noteskin_up_right",
    "noteskin_down_right", "noteskin_down_left_body", "noteskin_up_left_body", "noteskin_center_body",
    "noteskin_up_right_body", "noteskin_down_right_body", "noteskin_down_left_bottom",
    "noteskin_up_left_bottom", "noteskin_center_bottom", "noteskin_up_right_bottom",
    "noteskin_down_right_bottom",
    // play screen, failure
    "play_receptor_flash", "play_mine", "pad_corner_blue", "pad_corner_red", "pad_center",
    "pad_corner_blue_small", "pad_corner_red_small", "pad_center_small", "judge_words",
    "judge_combo_label", "judge_combo_digits", "judge_miss_digits", "lifebar_back", "lifebar_fill",
    "lifebar_frame", "fail_text", "fail_frame", "fail_frame_portrait", "fail_flash",
    // results
    "results_bar", "results_grade", "results_info_left", "results_info_right", "results_level_badge",
    "results_countdown_panel", "results_banner", "results_backdrop",
    // song selection
    "select_top_bar", "select_bottom_bar", "select_arrow_down_left", "select_arrow_down_right",
    "select_arrow_up_left", "select_arrow_up_right", "select_channel_ring", "channel_default",
    "banner_default", "wheel_song_frame", "wheel_side_frame", "wheel_info_panel", "wheel_info_glow",
    "wheel_title_bar", "wheel_button_single", "wheel_button_double", "wheel_mini_hex", "wheel_level_cell",
    "cw_window", "cw_row_titles", "cw_value_box", "select_status_box",
    // shell
    "bg_hexagons", "bg_hexagons_glow", "title_background", "shell_top_bar", "shell_bottom_bar",
    "shell_titles", "title_logo", "title_logo_glow", "title_press", "menu_band", "menu_character",
    "menu_character_glow", "menu_entry_play", "menu_entry_ranking", "menu_entry_profile",
    "menu_entry_settings", "menu_entry_how_to_play", "menu_credits_button", "loading_1", "loading_2",
    "loading_3", "loading_4", "loading_5", "loading_6", "loading_7", "credits_text", "game_icon",
    // settings, opacity, step editor
    "settings_rows", "settings_switch", "settings_controls", "settings_buttons", "settings_opacity_bar",
    "settings_opacity_slider", "step_editor_mode_buttons", "step_editor_reset",
    // accounts, profile, ranking
    "account_field", "account_field_small", "account_button_login", "account_button_register",
    "account_button_forgot", "account_button_signup", "account_button_update", "account_button_social",
    "account_button_account", "account_button_logout", "account_arrows", "account_flags",
    "account_avatar", "account_avatar_frame", "profile_board", "ranking_table",
    // fonts
    "font_small", "font_text", "font_text_bold", "font_heading", "font_large_bold", "font_level_large",
    "font_level_middle", "font_level_small", "combo", "miss_combo"};

TEST(AssetTables, EveryRoleTheGameDrawsIsPresentAndDocumented) {
  auto check = check_tables(kAssets);
  auto documented = readme_roles(kAssets);
  for (const auto& role : kGameRoles) {
    EXPECT_TRUE(check.roles.count(role)) << "no row for role " << role;
    EXPECT_TRUE(documented.count(role)) << "roles/README.md does not say where " << role << " is used";
  }
  for (const auto& role : check.roles) EXPECT_TRUE(documented.count(role)) << role << " is not in roles/README.md";
  for (const auto& role : documented) EXPECT_TRUE(check.roles.count(role)) << role << " is documented but has no row";
}

TEST(AssetTables, FrameCountsTheScreensRelyOn) {
  auto check = check_tables(kAssets);
  const std::map<std::string, int> frames = {
      {"judge_words", 5},   {"results_grade", 7}, {"lifebar_fill", 3},         {"play_receptor_flash", 5},
      {"account_flags", 15}, {"results_bar", 8},  {"cw_row_titles", 5},        {"judge_combo_label", 2},
      {"results_banner", 2}, {"shell_titles", 6}, {"pad_corner_blue", 2},      {"pad_center_small", 2}};
  for (const auto& [role, count] : frames) EXPECT_EQ(check.picture_frames[role], count) << role;
}

// The built-in noteskin is also a noteskin folder, so one loader serves it and the
// player's own; its pictures keep the geometry every noteskin must have.
TEST(AssetTables, BuiltinNoteskinIsAFolderOfTheSixteenPictures) {
  auto table = read_table(kAssets / "roles/pictures.tsv");
  ASSERT_TRUE(table);
  std::map<std::string, std::vector<std::string>> rows;
  for (const auto& row : table->rows) rows[row[0]] = row;
  struct Expected {
    std::string suffix;
    std::vector<std::string> geometry;  // frames, frame width, frame height, origin
  };
  const std::vector<Expected> kinds = {{"", {"6", "52", "52", "26", "26"}},
                                       {"_body", {"6", "52", "52", "26", "0"}},
                                       {"_bottom", {"6", "52", "52", "26", "29"}}};
  int files = 0;
  for (const std::string panel : {"down_left", "up_left", "center", "up_right", "down_right"}) {
    for (const auto& kind : kinds) {
      const std::string name = panel + kind.suffix;
      auto row = rows.find("noteskin_" + name);
      ASSERT_NE(row, rows.end()) << name;
      EXPECT_EQ(row->second[1], "noteskins/builtin/" + name + ".png");
      EXPECT_EQ(std::vector<std::string>(row->second.begin() + 2, row->second.end()), kind.geometry) << name;
      files += fs::is_regular_file(kAssets / "noteskins/builtin" / (name + ".png"));
    }
  }
  ASSERT_TRUE(rows.count("recei"));
  EXPECT_EQ(rows["recei"][1], "noteskins/builtin/base.png");
  EXPECT_EQ(rows["recei"][2], "2");
  EXPECT_EQ(std::stoi(rows["recei"][5]) * 2, std::stoi(rows["recei"][3])) << "base origin is the frame centre";
  EXPECT_EQ(std::stoi(rows["recei"][6]) * 2, std::stoi(rows["recei"][4])) << "base origin is the frame centre";
  files += fs::is_regular_file(kAssets / "noteskins/builtin/base.png");
  EXPECT_EQ(files, 16);
}

// A small assets folder with one picture of 2 frames of 20 x 10 and one font file, and
// one broken row per case: the check must name the role and the fault.
class BrokenTables : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("pellomira_assets_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "roles");
    fs::create_directories(root / "fonts");
    write_png(root / "strip.png", 40, 10);
    std::ofstream(root / "fonts/face.ttf") << "font";
  }
  void TearDown() override { fs::remove_all(root); }

  static void write_png(const fs::path& path, uint32_t width, uint32_t height) {
    std::ofstream out(path, std::ios::binary);
    const unsigned char head[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    for (uint32_t v : {width, height})
      for (int shift = 24; shift >= 0; shift -= 8) out.put(char(v >> shift & 0xff));
  }

  std::vector<std::string> problems(const std::string& picture_rows, const std::string& font_rows) {
    std::ofstream(root / "roles/pictures.tsv")
        << "# comment\nrole\tfile\tframes\tframe_width\tframe_height\torigin_x\torigin_y\n"
        << "strip\tstrip.png\t2\t20\t10\t10\t5\n"
        << picture_rows;
    std::ofstream(root / "roles/fonts.tsv") << "role\tkind\tsource\tsize\tchars\n"
                                            << "face\tttf\tfonts/face.ttf\t18\t\n"
                                            << font_rows;
    return check_tables(root).problems;
  }

  fs::path root;
};

TEST_F(BrokenTables, AGoodFolderHasNoProblems) { EXPECT_EQ(problems("", "").size(), 0u) << joined(problems("", "")); }

TEST_F(BrokenTables, EachFaultIsReportedWithItsRole) {
  struct Case {
    std::string pictures, fonts, expected;
  };
  const std::vector<Case> cases = {
      {"gone\tnone.png\t1\t4\t4\t2\t2\n", "", "picture gone: none.png is missing"},
      {"wide\tstrip.png\t3\t20\t10\t0\t0\n", "", "picture wide: strip.png is 40 x 10, the row promises 60 x 10"},
      {"tall\tstrip.png\t2\t20\t12\t0\t0\n", "", "picture tall: strip.png is 40 x 10, the row promises 40 x 12"},
      {"off\tstrip.png\t2\t20\t10\t21\t5\n", "", "picture off: origin lies outside its frame"},
      {"odd\tstrip.png\t2\t20\t10\t-1\t5\n", "", "picture odd: frames, frame size and origin"},
      {"out\t../strip.png\t2\t20\t10\t0\t0\n", "", "picture out: file ../strip.png is not inside"},
      {"strip\tstrip.png\t2\t20\t10\t0\t0\n", "", "pictures.tsv: role strip appears twice"},
      {"short\tstrip.png\t2\n", "", "picture short: expected 7 cells"},
      {"", "nums\tdigits\tstrip\t\t0123\n", "font nums: 4 chars for 2 frames of strip"},
      {"", "nums\tdigits\tnothing\t\t01\n", "font nums: unknown picture role nothing"},
      {"", "nums\tdigits\tstrip\t12\t01\n", "font nums: a digit font has no size"},
      {"", "lost\tttf\tfonts/lost.ttf\t18\t\n", "font lost: missing file fonts/lost.ttf"},
      {"", "bare\tttf\tfonts/face.ttf\t\t\n", "font bare: a ttf font needs a size"},
      {"", "otf\tttf\tfonts/face.otf\t18\t\n", "font otf: source fonts/face.otf is not a .ttf"},
      {"", "strip\tttf\tfonts/face.ttf\t18\t\n", "fonts.tsv: role strip appears twice"},
  };
  for (const auto& c : cases) {
    auto found = problems(c.pictures, c.fonts);
    ASSERT_EQ(found.size(), 1u) << c.expected << "\n" << joined(found);
    EXPECT_NE(found[0].find(c.expected), std::string::npos) << found[0] << "\nexpected: " << c.expected;
  }
}

}  // namespace
