/*
 * Checks an INI store both as values in memory and as exact bytes on disk. Most tests make a round
 * trip: a store is loaded or parsed, keys are written or deleted, and its text goes through save()
 * or text() into a second store that is read back. Tests that touch the disk work in a TempFolder
 * of their own, so no files pass from one to the next. The rename hook is the exception to that
 * separation: it stays installed until it is cleared.
 */
#include "engine/core/ini.hpp"

#include <gtest/gtest.h>

#include "engine/core/files.hpp"
#include "temp_folder.hpp"

using namespace engine;

TEST(IniFile, MissingFileGivesEveryDefault) {
  TempFolder folder;
  const IniFile settings = IniFile::load(folder / "settings.dat");
  EXPECT_EQ(settings.read_real("settings", "breakstage", 1), 1);
  EXPECT_EQ(settings.read_real("settings", "opacity", 1), 1);
  EXPECT_EQ(settings.read_string("local_profile", "player", "USER_ID"), "USER_ID");
  // A read that falls back only returns the default; it does not add the section or key it asked
  // for.
  EXPECT_FALSE(settings.section_exists("settings"));
  EXPECT_FALSE(settings.key_exists("settings", "vibrate"));
}

TEST(IniFile, SavedValuesReadBackInTheirOrder) {
  TempFolder folder;
  const std::string path = folder / "settings.dat";
  // Nothing exists at this path yet, but the store keeps the path, since save() below is given
  // none.
  IniFile settings = IniFile::load(path);
  settings.write_real("settings", "vibrate", 1);
  settings.write_real("settings", "opacity", 0.35);
  settings.write_string("local_profile", "player", "ANA_M");
  settings.write_real("settings", "cr_delay", -12);
  settings.write_real("settings", "vibrate", 0);  // a rewrite keeps the key's place
  ASSERT_TRUE(settings.save());

  // Sections stand in the order of their first write. cr_delay was written after local_profile had
  // begun, yet it joins the other settings keys. One blank line parts the sections and none
  // follows the last.
  EXPECT_EQ(read_file(path), "[settings]\nvibrate=0\nopacity=0.35\ncr_delay=-12\n\n[local_profile]\nplayer=ANA_M\n");
  const IniFile again = IniFile::load(path);
  EXPECT_EQ(again.read_real("settings", "opacity", 1), 0.35);
  EXPECT_EQ(again.read_real("settings", "cr_delay", 0), -12);
  EXPECT_EQ(again.read_string("local_profile", "player", "USER_ID"), "ANA_M");
  EXPECT_EQ(again.text(), settings.text());
}

TEST(IniFile, NumbersAreWrittenShortAndReadBackExactly) {
  struct Case {
    double value;
    const char* text;
  };
  // Large and small values are spelled out in full, without an exponent, because the reader stops
  // at an "e": "1e5" reads as 1.
  const Case cases[] = {{3, "3"},
                        {-12, "-12"},
                        {0.1, "0.1"},
                        {0.35, "0.35"},
                        {-2.5, "-2.5"},
                        {1e20, "100000000000000000000"},
                        {1e-7, "0.0000001"},
                        {1.0 / 3, "0.3333333333333333"}};
  for (const Case& c : cases) {
    IniFile file;
    file.write_real("s", "k", c.value);
    EXPECT_EQ(file.read_string("s", "k", ""), c.text);
    // The fallback 99 is not among the cases, so a key lost on the way cannot pass for a value
    // that was read.
    EXPECT_EQ(IniFile::parse(file.text()).read_real("s", "k", 99), c.value) << c.text;
  }
}

TEST(IniFile, ANumberIsTheLeadingDecimalNumberOfTheValue) {
  // A key that is present but holds no number gives 0, as b, c and i do; the fallback is kept for
  // keys that are absent. Reading stops at the first character that does not fit, so g gives 1.
  const IniFile file = IniFile::parse("[s]\na=12abc\nb=abc\nc=\nd=-0.5s\ne=.5\nf=+4\ng=1e5\nh=3.\ni=-\n");
  const std::pair<const char*, double> cases[] = {{"a", 12}, {"b", 0}, {"c", 0}, {"d", -0.5}, {"e", 0.5},
                                                  {"f", 4},  {"g", 1}, {"h", 3}, {"i", 0}};
  for (const auto& [key, expected] : cases) {
    EXPECT_EQ(file.read_real("s", key, 99), expected) << key;
  }
  EXPECT_EQ(file.read_real("s", "missing", 99), 99);
}

TEST(IniFile, NumbersWithLimitsAreHeldBetweenThem) {
  // The 400 nines of "endless" lie beyond the largest double, about 1.8e308, and must still end at
  // the upper limit like any other large number.
  const IniFile file = IniFile::parse(
      "[s]\nhuge=99999999999999999999\ntiny=-99999999999999999999\nin=7.9\nword=abc\n"
      "endless=" +
      std::string(400, '9') + "\n");
  struct Case {
    const char* key;
    double number;  // held between -100 and 100, fallback 5
    int whole;      // the same as a whole number
  } cases[] = {{"huge", 100, 100}, {"tiny", -100, -100}, {"in", 7.9, 7},
               {"word", 0, 0},     {"missing", 5, 5},    {"endless", 100, 100}};
  for (const Case& c : cases) {
    EXPECT_EQ(file.read_number("s", c.key, 5, -100, 100), c.number) << c.key;
    // Twenty nines do not fit an int, and converting such a double is undefined, so the limits
    // have to be applied before the conversion. 7.9 loses its fraction and gives 7; it is not
    // rounded to 8.
    EXPECT_EQ(file.read_int("s", c.key, 5, -100, 100), c.whole) << c.key;
  }
}

TEST(IniFile, TextsReadBackAsWritten) {
  // Written bare, such values could be trimmed, lose their quotes or be taken for syntax. The
  // empty one must still count as present, which the "?" fallback below tells apart from a missing
  // key.
  const std::string values[] = {"  padded  ", "\"quoted\"", "a=b; c", "[not a section]", "", "ñandú"};
  IniFile file;
  for (size_t i = 0; i < std::size(values); ++i) {
    file.write_string("s", "k" + std::to_string(i), values[i]);
  }
  // A raw line break would split the value over two lines of the file. The "\r" and the "\n" each
  // become one space, hence the two spaces expected below.
  file.write_string("s", "broken", "line\r\nbreak");
  const IniFile again = IniFile::parse(file.text());
  for (size_t i = 0; i < std::size(values); ++i) {
    EXPECT_EQ(again.read_string("s", "k" + std::to_string(i), "?"), values[i]);
  }
  EXPECT_EQ(again.read_string("s", "broken", "?"), "line  break");
}

TEST(IniFile, DeletedKeysAndSectionsGiveDefaultsAgain) {
  TempFolder folder;
  const std::string path = folder / "settings.dat";
  IniFile file = IniFile::load(path);
  for (const char* key : {"player", "pass", "email", "country"}) {
    file.write_string("local_profile", key, std::string("v_") + key);
  }
  file.write_real("local_score", "0123456789abcdef0123456789abcdef", 912345);
  EXPECT_TRUE(file.delete_key("local_profile", "pass"));
  // The result tells whether anything was removed, so the second call on the same key gives false.
  EXPECT_FALSE(file.delete_key("local_profile", "pass"));
  // Removing "pass" moves "country" up one place. A position remembered from before the deletion
  // would now point at the wrong key.
  file.write_string("local_profile", "country", "7");  // after the deleted key
  ASSERT_TRUE(file.save());

  IniFile again = IniFile::load(path);
  EXPECT_FALSE(again.key_exists("local_profile", "pass"));
  EXPECT_EQ(again.read_string("local_profile", "pass", "PASSWORD"), "PASSWORD");
  EXPECT_EQ(again.read_string("local_profile", "email", ""), "v_email");
  // Values are kept as text, so one written with write_string can be read as a number.
  EXPECT_EQ(again.read_real("local_profile", "country", 0), 7);
  EXPECT_EQ(again.read_real("local_score", "0123456789abcdef0123456789abcdef", 0), 912345);

  EXPECT_TRUE(again.delete_section("local_profile"));
  EXPECT_FALSE(again.delete_section("local_profile"));
  ASSERT_TRUE(again.save());
  EXPECT_EQ(read_file(path), "[local_score]\n0123456789abcdef0123456789abcdef=912345\n");
}

TEST(IniFile, HandWrittenFilesAreRead) {
  const IniFile file = IniFile::parse(
      "\xEF\xBB\xBF"
      "top = 1\r\n"
      "; a comment\r\n"
      "[ news ]\r\n"
      "available = 1 \r\n"
      "newstext = \"  Hello & welcome  \"\r\n"
      "available = 0\r\n"
      "# another comment\r\n"
      "garbage line\r\n"
      "[update]\r\n"
      "version=2\r\n"
      "[news]\r\n"
      "late=yes\r\n");
  // A key above the first header belongs to the section with the empty name. The three
  // byte-order-mark bytes must be dropped first, or they would become part of the name "top".
  EXPECT_EQ(file.read_real("", "top", 0), 1);
  EXPECT_EQ(file.read_real("news", "available", -1), 1);  // the first of two wins
  EXPECT_EQ(file.read_string("news", "newstext", ""), "  Hello & welcome  ");
  // The second [news] header continues the first section instead of replacing it or being ignored.
  EXPECT_EQ(file.read_string("news", "late", ""), "yes");
  EXPECT_EQ(file.read_real("update", "version", 0), 2);
  EXPECT_FALSE(file.key_exists("news", "garbage line"));
  // text() need not repeat the bytes that were parsed, so the comparison is between the store's
  // own text and that text after one more pass.
  EXPECT_EQ(IniFile::parse(file.text()).text(), file.text());
}

TEST(IniFile, ACrashBetweenWriteAndRenameLeavesTheOldFileWhole) {
  TempFolder folder;
  const std::string path = folder / "settings.dat";
  IniFile settings = IniFile::load(path);
  settings.write_real("settings", "first_time", 0);
  settings.write_real("settings", "opacity", 0.5);
  ASSERT_TRUE(settings.save());
  const std::optional<std::string> old_bytes = read_file(path);

  settings.write_real("settings", "first_time", 1);
  settings.write_real("settings", "opacity", 0.75);
  std::string temporary;
  std::optional<std::string> temporary_bytes;
  // The hook runs when the temporary file has been written but not yet renamed. Returning false
  // makes save() stop there and report failure.
  fault_injection::set_before_rename_hook([&](const std::string& written, const std::string& target) {
    EXPECT_EQ(target, path);
    temporary = written;
    temporary_bytes = read_file(written);
    return false;  // the game dies here
  });
  const bool saved = settings.save();
  // Cleared before the checks, so that a failed one cannot leave the hook in place for the save
  // below or for later tests.
  fault_injection::set_before_rename_hook(nullptr);

  EXPECT_FALSE(saved);
  EXPECT_EQ(temporary_bytes, settings.text());  // the new file was complete on the disk
  EXPECT_EQ(read_file(path), old_bytes);
  const IniFile after_restart = IniFile::load(path);
  EXPECT_EQ(after_restart.read_real("settings", "first_time", -1), 0);
  EXPECT_EQ(after_restart.read_real("settings", "opacity", -1), 0.5);
  EXPECT_TRUE(file_exists(temporary));  // left behind as a crash would leave it
  // The temporary file sits beside its target because a rename replaces a file in one step only
  // within one file system.
  EXPECT_EQ(temporary.substr(0, temporary.rfind('/')), folder.path());

  ASSERT_TRUE(settings.save());  // the next save goes through
  EXPECT_EQ(IniFile::load(path).read_real("settings", "first_time", -1), 1);
}

TEST(IniFile, AStoreFromTextCannotBeSavedWithoutAPath) {
  IniFile file = IniFile::parse("[connect]\nconnect=1\n");
  EXPECT_FALSE(file.save());
  TempFolder folder;
  // parse() has no file to remember, so the store needs a path before save() can succeed.
  file.set_path(folder / "news_update.ini");
  ASSERT_TRUE(file.save());
  EXPECT_EQ(read_file(folder / "news_update.ini"), "[connect]\nconnect=1\n");
}
