// The role tables are the only way the game finds its art and sound. engine::Assets reads
// them and checks every row against the file it names (a picture's size must be its frames
// side by side); these tests hold the real folder and small broken ones against it. That
// every role the game draws has a row is the screen sweep's test (tests/app).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "engine/assets.hpp"

namespace fs = std::filesystem;

namespace {

// Roles documented in roles/README.md: lines "- `role`: where it is used".
std::set<std::string> readme_roles(const fs::path& assets) {
  std::set<std::string> roles;
  std::ifstream in(assets / "roles/README.md");
  std::string line;
  // The prefix is three characters long, so the name starts at index 3 and its length is the index
  // of the closing backtick less 3: for "- `strip`: ..." that is 8 - 3 = 5.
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

TEST(AssetTables, EveryRowNamesAFileOfTheSizeItPromisesAndIsDocumented) {
  const engine::Assets assets(kAssets.string());
  EXPECT_TRUE(assets.problems().empty()) << joined(assets.problems());
  // With empty tables and an empty README the loops below would have nothing to check and the test
  // would pass.
  EXPECT_GT(assets.pictures().size(), 0u);
  // Picture and font roles share one set because a role may stand in just one of the two tables.
  // Sound roles are not gathered, so a README line of the same form for a sound would fail the
  // second loop.
  std::set<std::string> roles;
  for (const auto& [role, picture] : assets.pictures()) roles.insert(role);
  for (const auto& [role, font] : assets.fonts()) roles.insert(role);
  const auto documented = readme_roles(kAssets);
  for (const auto& role : roles) EXPECT_TRUE(documented.count(role)) << role << " is not in roles/README.md";
  for (const auto& role : documented) EXPECT_TRUE(roles.count(role)) << role << " is documented but has no row";
}

TEST(AssetTables, FrameCountsTheScreensRelyOn) {
  const engine::Assets assets(kAssets.string());
  const std::map<std::string, int> frames = {
      {"judge_words", 5},    {"results_grade", 7}, {"lifebar_fill", 3},    {"play_receptor_flash", 5},
      {"account_flags", 15}, {"results_bar", 8},   {"cw_row_titles", 5},   {"judge_combo_label", 2},
      {"results_banner", 2}, {"shell_titles", 6},  {"pad_corner_blue", 2}, {"pad_center_small", 2}};
  for (const auto& [role, count] : frames) {
    ASSERT_TRUE(assets.has_picture(role)) << role;
    EXPECT_EQ(assets.pictures().at(role).frames, count) << role;
  }
}

// The built-in noteskin is also a noteskin folder, so one loader serves it and the
// player's own; its pictures keep the geometry every noteskin must have.
TEST(AssetTables, BuiltinNoteskinIsAFolderOfTheSixteenPictures) {
  const engine::Assets assets(kAssets.string());
  struct Expected {
    std::string suffix;
    int frames, width, height;
    double origin_x, origin_y;
  };
  // The kinds differ in their origin: 26, 26 is the centre of a 52 x 52 frame, 26, 0 lies on its
  // edge and 26, 29 lies 3 past the centre.
  const std::vector<Expected> kinds = {
      {"", 6, 52, 52, 26, 26}, {"_body", 6, 52, 52, 26, 0}, {"_bottom", 6, 52, 52, 26, 29}};
  int files = 0;
  for (const std::string panel : {"down_left", "up_left", "center", "up_right", "down_right"}) {
    for (const auto& kind : kinds) {
      const std::string name = panel + kind.suffix;
      ASSERT_TRUE(assets.has_picture("noteskin_" + name)) << name;
      const engine::PictureRole& role = assets.pictures().at("noteskin_" + name);
      EXPECT_EQ(role.file, "noteskins/builtin/" + name + ".png");
      EXPECT_EQ(std::tie(role.frames, role.frame_width, role.frame_height, role.origin_x, role.origin_y),
                std::tie(kind.frames, kind.width, kind.height, kind.origin_x, kind.origin_y))
          << name;
      // The bool counts as 0 or 1. This looks at the disk itself, apart from the table; a missing
      // file adds nothing.
      files += fs::is_regular_file(kAssets / "noteskins/builtin" / (name + ".png"));
    }
  }
  ASSERT_TRUE(assets.has_picture("noteskin_receptors"));
  const engine::PictureRole& base = assets.pictures().at("noteskin_receptors");
  EXPECT_EQ(base.file, "noteskins/builtin/base.png");
  EXPECT_EQ(base.frames, 2);
  EXPECT_EQ(base.origin_x * 2, base.frame_width) << "base origin is the frame centre";
  EXPECT_EQ(base.origin_y * 2, base.frame_height) << "base origin is the frame centre";
  files += fs::is_regular_file(kAssets / "noteskins/builtin/base.png");
  // 5 panels x 3 kinds + the receptor base = 16. Only the expected names are looked up, so an
  // extra file in the folder does not change the count.
  EXPECT_EQ(files, 16);
}

// A small assets folder with one picture of 2 frames of 20 x 10 and one font file, and
// one broken row per case: the check must name the role and the fault.
class BrokenTables : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folder; remove_all clears what an earlier run with the same id left behind.
    root = fs::temp_directory_path() / ("pellomira_assets_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "roles");
    fs::create_directories(root / "fonts");
    // 40 x 10 is 2 frames of 20 x 10 side by side, as the good row in problems() promises.
    write_png(root / "strip.png", 40, 10);
    // Four letters are no real font, yet the good folder must have no problems: the check of a ttf
    // row does not depend on what the file holds.
    std::ofstream(root / "fonts/face.ttf") << "font";
  }
  void TearDown() override { fs::remove_all(root); }

  // Writes the first 24 bytes of a PNG: signature, head of the IHDR chunk, width and height. That
  // is enough to check the size, but not a picture that can be decoded.
  static void write_png(const fs::path& path, uint32_t width, uint32_t height) {
    std::ofstream out(path, std::ios::binary);
    const unsigned char head[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    // PNG stores numbers with the high byte first: 40 becomes 0, 0, 0, 40 and 300 would become 0,
    // 0, 1, 44.
    for (uint32_t v : {width, height})
      for (int shift = 24; shift >= 0; shift -= 8) out.put(char(v >> shift & 0xff));
  }

  // Writes all three tables anew and loads the folder, so no call sees the rows of an earlier one.
  // The case's rows follow a good one, which lets them repeat the role strip or refer to it.
  std::vector<std::string> problems(const std::string& picture_rows, const std::string& font_rows) {
    // Each temporary stream closes at the end of its statement, so the tables are complete on disk
    // before Assets reads them.
    std::ofstream(root / "roles/pictures.tsv")
        << "# comment\nrole\tfile\tframes\tframe_width\tframe_height\torigin_x\torigin_y\n"
        << "strip\tstrip.png\t2\t20\t10\t10\t5\n"
        << picture_rows;
    std::ofstream(root / "roles/fonts.tsv") << "role\tkind\tsource\tsize\tchars\n"
                                            << "face\tttf\tfonts/face.ttf\t18\t\n"
                                            << font_rows;
    std::ofstream(root / "roles/sounds.tsv") << "role\tkind\tfile\n";
    return engine::Assets(root.string()).problems();
  }

  fs::path root;
};

TEST_F(BrokenTables, AGoodFolderHasNoProblems) { EXPECT_EQ(problems("", "").size(), 0u) << joined(problems("", "")); }

TEST_F(BrokenTables, EachFaultIsReportedWithItsRole) {
  struct Case {
    std::string pictures, fonts, expected;
  };
  // Each row is wrong in one way. wide: 3 frames x 20 = 60 against a strip of 40; off: origin 21
  // in a frame 20 wide. The last case takes a name the picture table already uses, so roles are
  // unique across both tables.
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
    // Exactly one: the fault must not be reported twice or spill onto the good rows. The check
    // also guards found[0].
    ASSERT_EQ(found.size(), 1u) << c.expected << "\n" << joined(found);
    EXPECT_NE(found[0].find(c.expected), std::string::npos) << found[0] << "\nexpected: " << c.expected;
  }
}

}  // namespace
