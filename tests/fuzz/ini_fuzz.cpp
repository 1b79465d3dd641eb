// Fuzz target for the INI store (settings.dat, the news notice): any bytes read as a file
// must give a store whose text reads back as the same store, and whose numbers, read with
// limits, stay within them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/ini.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// The keys of each "[section]" line and "key=" line, found without the store's help.
template <class F>
void each_key(std::string_view text, F&& f) {
  std::string section;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const size_t equals = line.find('=');
    if (!line.empty() && line.front() == '[') {
      section = std::string(line.substr(1, line.find(']') == line.npos ? line.npos : line.find(']') - 1));
    } else if (equals != line.npos) {
      f(section, std::string(line.substr(0, equals)));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const engine::IniFile file = engine::IniFile::parse(bytes);
  const std::string text = file.text();
  // What the game writes, it reads back the same.
  const engine::IniFile again = engine::IniFile::parse(text);
  check(again.text() == text);
  each_key(text, [&](const std::string& section, const std::string& key) {
    check(again.read_string(section, key, "") == file.read_string(section, key, ""));
  });

  each_key(bytes, [&](const std::string& section, const std::string& key) {
    const double number = file.read_real(section, key, 0);
    check(std::isfinite(number));
    const double held = file.read_number(section, key, 0, -10'000, 10'000);
    check(held >= -10'000 && held <= 10'000);
    const int whole = file.read_int(section, key, 0, -1, 1023);
    check(whole >= -1 && whole <= 1023);
    // A number as the store writes it reads back as the very same number.
    check(engine::leading_number(engine::number_text(number)) == number);
  });
  return 0;
}
