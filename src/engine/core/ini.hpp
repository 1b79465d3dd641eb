#pragma once
// The game's INI store (settings.dat, the news notice): named sections of key=value lines.
//
// Every read names a default, which a missing file, section or key yields. Writes change
// the store in memory; save() puts the whole file in place at once (temporary file and
// rename), so the file on the disk is always either the old one or the new one, whole.
// Sections and keys keep the order they were read or first written in.
//
// Text format: "[section]" lines, then "key=value" lines; blanks around names and values
// (and byte-order marks at the start of a line) are ignored, lines starting with ';' or
// '#' are comments. A value with blanks at either end, or one wrapped in double quotes, is
// written inside double quotes so that it reads back the same. A value cannot hold a line
// break: it is stored as a space. Section and key names match exactly, case included.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class IniFile {
 public:
  IniFile() = default;

  // A missing or unreadable file is an empty store, which save() will create.
  static IniFile load(const std::string& path);
  // A store read from text (a reply of the game server, say); save() needs a path then.
  static IniFile parse(std::string_view text);

  std::string read_string(std::string_view section, std::string_view key, std::string_view fallback) const;
  // The leading decimal number of the value (0 when it has none); the fallback only
  // when the key is missing.
  double read_real(std::string_view section, std::string_view key, double fallback) const;
  // The same number held between `lowest` and `highest`: a file edited by hand or damaged
  // may hold any number, and one beyond what the game can use is taken as the nearer end.
  double read_number(std::string_view section, std::string_view key, double fallback, double lowest,
                     double highest) const;
  // The same as a whole number, its decimals dropped; the limits apply before the
  // conversion, so no number in the file can overflow it.
  int read_int(std::string_view section, std::string_view key, int fallback, int lowest, int highest) const;

  void write_string(std::string_view section, std::string_view key, std::string_view value);
  // Whole numbers without decimals, other numbers as the shortest decimal text that reads
  // back as the very same number (never with an exponent); infinity and NaN as 0.
  void write_real(std::string_view section, std::string_view key, double value);

  bool delete_key(std::string_view section, std::string_view key);
  bool delete_section(std::string_view section);
  bool section_exists(std::string_view section) const;
  bool key_exists(std::string_view section, std::string_view key) const;
  // The keys of a section in their order; none for a missing section.
  std::vector<std::string> keys(std::string_view section) const;

  // Writes the store to the file it was loaded from; false (and a log line) on failure,
  // in which case the file on the disk is unchanged.
  bool save() const;
  void set_path(std::string path) { path_ = std::move(path); }
  const std::string& path() const { return path_; }

  // The file's text as save() writes it.
  std::string text() const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
    std::map<std::string, size_t, std::less<>> index;  // key -> position in entries

    const Entry* find(std::string_view key) const;
    void set(std::string_view key, std::string value);
  };

  const Section* find_section(std::string_view name) const;
  Section* find_section(std::string_view name);
  Section& section_for_writing(std::string_view name);

  std::vector<Section> sections_;
  // Section name -> position in sections_: the song cache holds thousands of sections.
  std::map<std::string, size_t, std::less<>> section_index_;
  std::string path_;
};

// The game's one number reader, for settings, the cache and chart files alike: the number
// at the start of a text, after optional blanks (spaces and tabs), an optional sign, digits
// with an optional decimal part ("12abc" is 12, " -0.5s" is -0.5, ".25" is 0.25); reading
// stops at the first character that cannot continue it, so "150.000\r" is 150 and "4=300"
// is 4. 0 when the text starts otherwise ("notfound", ""). A number too large for a double
// reads as the largest double of its sign.
double leading_number(std::string_view text);

// A number as the INI store writes it (see IniFile::write_real).
std::string number_text(double value);

}  // namespace engine
