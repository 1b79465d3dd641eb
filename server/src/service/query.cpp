/*
 * Turns the raw parameters of a request into checked values. A getter fetches its value through
 * `raw`, which wants the key exactly once, then applies its own rule and reports a breach through
 * `fail`. The text getters build on each other: ids, passwords and addresses start from `line`,
 * which runs `checked_text`. An empty result may mean either an empty value or a failure, so code
 * that builds on another getter asks `ok()` before judging what it got.
 */
#include "service/query.hpp"

#include <algorithm>
#include <charconv>

namespace pellomira::server {
namespace {

constexpr std::size_t max_password_bytes = 128;
constexpr std::size_t max_email_bytes = 254;

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The code points of well-formed UTF-8 text.
std::u32string code_points(std::string_view text) {
  // The text must have passed `valid_utf8` first: the continuation bytes are read without a bounds
  // check.
  std::u32string points;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
    // The shift leaves the payload bits of the lead byte: 0x1f, 0x0f or 0x07 for one, two or three
    // further bytes. For "é" (c3 a9), 0xc3 gives 3, and 3 << 6 | 0x29 is 0xe9.
    char32_t value = extra == 0 ? c : c & (0x3f >> extra);
    for (int k = 1; k <= extra; ++k) value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    points += value;
    i += extra + 1;
  }
  return points;
}

bool user_id_character(char32_t c) {
  bool ascii = c >= 0x20 && c < 0x7f;
  // 0xd7 and 0xf7 are the multiplication and division signs, which sit among the letters.
  bool latin1_letter = c >= 0xc0 && c <= 0xff && c != 0xd7 && c != 0xf7;
  return ascii || latin1_letter;
}

}  // namespace

bool valid_utf8(std::string_view text, std::size_t& chars) {
  chars = 0;
  auto* p = reinterpret_cast<const unsigned char*>(text.data());
  auto* end = p + text.size();
  while (p < end) {
    unsigned char c = *p;
    int extra;
    char32_t value;
    if (c < 0x80) {
      extra = 0;
      value = c;
    } else if ((c & 0xe0) == 0xc0) {
      extra = 1;
      value = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      extra = 2;
      value = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      extra = 3;
      value = c & 0x07;
    } else {
      return false;
    }
    // The sequence needs `extra` bytes after this one; text cut off in the middle of a character
    // ends here, before the loop reads past the end.
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xc0) != 0x80) return false;
      value = (value << 6) | (p[i] & 0x3f);
    }
    static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    // A value below the smallest for its length is an overlong form: c0 80 decodes to 0, but two
    // bytes start at 0x80.
    if (value < smallest[extra] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return false;
    p += extra + 1;
    ++chars;
  }
  return true;
}

Query::Query(const std::multimap<std::string, std::string>& params, std::initializer_list<std::string_view> allowed)
    : params_(params) {
  // `params_` is a reference, so the map must outlive the query. An allowed key that is absent is
  // no error here, only once a getter asks for it.
  for (const auto& [key, value] : params_) {
    bool known = false;
    for (auto name : allowed) known = known || key == name;
    if (!known) {
      fail(key, "is not a key of this request");
      return;
    }
  }
}

void Query::fail(const std::string& key, const std::string& why) {
  if (!error_.empty()) return;
  std::size_t chars;
  // The key may come from the request itself, so a long, malformed or unprintable one is not
  // echoed in the message.
  bool printable = key.size() <= 32 && valid_utf8(key, chars);
  for (unsigned char c : key) printable = printable && !is_control(c);
  error_ = (printable ? "\"" + key + "\"" : std::string("a key")) + " " + why;
}

// Null exactly when an error is set. Otherwise the pointer leads into the caller's map.
const std::string* Query::raw(const std::string& key) {
  if (!error_.empty()) return nullptr;
  auto found = params_.find(key);
  if (found == params_.end()) {
    fail(key, "is missing");
    return nullptr;
  }
  if (params_.count(key) > 1) {
    fail(key, "is given twice");
    return nullptr;
  }
  return &found->second;
}

std::string Query::checked_text(const std::string& key, std::size_t max_chars, bool free_text) {
  const std::string* value = raw(key);
  if (!value) return {};
  std::size_t chars;
  if (!valid_utf8(*value, chars)) {
    fail(key, "is not UTF-8 text");
    return {};
  }
  // The limit counts code points, not bytes: "é" is one character.
  if (chars > max_chars || (free_text && chars == 0)) {
    fail(key, "must have " + std::string(free_text ? "1" : "0") + " to " + std::to_string(max_chars) + " characters");
    return {};
  }
  // Going byte by byte is enough, since the bytes of a multi-byte character are all 0x80 or above
  // and never look like an ASCII control.
  for (unsigned char c : *value) {
    bool allowed = free_text && (c == '\n' || c == '\r' || c == '\t');
    if (is_control(c) && !allowed) {
      fail(key, "holds a control character");
      return {};
    }
  }
  return *value;
}

std::string Query::line(const std::string& key, std::size_t max_chars) { return checked_text(key, max_chars, false); }

std::string Query::text(const std::string& key, std::size_t max_chars) { return checked_text(key, max_chars, true); }

std::string Query::user_id(const std::string& key) {
  std::string id = line(key, 10);
  if (ok() && id.empty()) fail(key, "is empty");
  // Only ASCII letters are raised, so "é" stays as it is.
  for (char& c : id) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return id;
}

std::string Query::new_user_id(const std::string& key, const std::string& current) {
  std::string id = user_id(key);
  // The comparison comes after raising, so `current` has to be in upper case to match. Past this
  // line the id is not empty, which `front` and `back` rely on.
  if (!ok() || id == current) return id;
  std::u32string points = code_points(id);
  bool good = std::all_of(points.begin(), points.end(), user_id_character) && points.front() != ' ' &&
              points.back() != ' ' && points.find(U"  ") == std::u32string::npos;
  if (!good) {
    fail(
        key,
        "may hold only letters (also with accents), digits, the keyboard's punctuation and single spaces between them");
    return {};
  }
  return id;
}

std::string Query::new_password(const std::string& key) {
  std::string pass = password(key);
  std::size_t chars = 0;
  // `password` has already checked the encoding; this call serves to count the characters, so
  // eight "é" (16 bytes) are enough.
  if (ok() && (!valid_utf8(pass, chars) || chars < min_password_chars)) {
    fail(key, "needs at least " + std::to_string(min_password_chars) + " characters");
    return {};
  }
  return pass;
}

std::string Query::password(const std::string& key) {
  std::string password = line(key, max_password_bytes);
  // `line` limits characters, this limits bytes: 100 "é" pass there but are 200 bytes and fail
  // here.
  if (ok() && (password.empty() || password.size() > max_password_bytes)) {
    fail(key, "must have 1 to " + std::to_string(max_password_bytes) + " bytes");
  }
  return password;
}

std::string Query::email(const std::string& key) {
  std::string address = line(key, max_email_bytes);
  if (!ok()) return {};
  auto at = address.find('@');
  // Needs something on both sides of the first '@': "a@b" passes, "@b" and "a@" do not.
  bool good = address.size() <= max_email_bytes && at != std::string::npos && at > 0 && at + 1 < address.size() &&
              address.find_first_of(" <>,;\"\\") == std::string::npos;
  if (!good) {
    fail(key, "is not an e-mail address");
    return {};
  }
  for (char& c : address) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return address;
}

std::string Query::digest(const std::string& key) {
  const std::string* value = raw(key);
  if (!value) return {};
  bool good = value->size() == 32;
  // Upper-case digits are refused, not lowered.
  for (char c : *value) good = good && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  if (!good) {
    fail(key, "is not 32 lowercase hexadecimal digits");
    return {};
  }
  return *value;
}

std::int64_t Query::number(const std::string& key, std::int64_t min, std::int64_t max) {
  const std::string* value = raw(key);
  if (!value) return 0;
  std::int64_t number = 0;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), number);
  // `from_chars` stops at the first character that doesn't fit, so "12x" yields 12 with `end`
  // short of the end and is refused; a leading space or '+' fails too, and overflow shows in `ec`.
  // The 0 returned on failure can also be a valid value, so only `ok()` tells them apart.
  if (value->empty() || ec != std::errc() || end != value->data() + value->size() || number < min || number > max) {
    fail(key, "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max));
    return 0;
  }
  return number;
}

}  // namespace pellomira::server
