// Reading the values of a request's query. Every getter checks its value against the
// rule of its kind; the first failure is kept and every later getter just returns an
// empty value, so a handler reads all its keys and then asks once whether they were good.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

namespace pellomira::server {

class Query {
 public:
  // `params` holds the decoded values; keys outside `allowed` make the query bad.
  Query(const std::multimap<std::string, std::string>& params, std::initializer_list<std::string_view> allowed);

  // Upper case (ASCII letters are raised), 1 to 10 characters, no control characters.
  std::string user_id(const std::string& key);
  // A user id that an account is to take: also only the characters that the game's
  // text dialog types on a Western keyboard, that is printable ASCII and the accented
  // Latin letters of Latin-1, with single spaces between words. Everything that looks
  // like another id is refused: invisible and direction marks, other scripts' lookalike
  // letters, combining accents, blanks at either end or doubled, the no-break space.
  // The id the account holds already, `current`, passes as it is.
  std::string new_user_id(const std::string& key, const std::string& current = {});
  std::string password(const std::string& key);
  // A password that an account is to take: also at least 8 characters.
  std::string new_password(const std::string& key);
  // Stored and compared in lower case.
  std::string email(const std::string& key);
  // One line of text of at most `max_chars` characters, possibly empty.
  std::string line(const std::string& key, std::size_t max_chars);
  // Free text (line breaks and tabs allowed), not empty.
  std::string text(const std::string& key, std::size_t max_chars);
  // 32 lowercase hexadecimal digits.
  std::string digest(const std::string& key);
  std::int64_t number(const std::string& key, std::int64_t min, std::int64_t max);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  const std::string* raw(const std::string& key);
  std::string checked_text(const std::string& key, std::size_t max_chars, bool free_text);
  void fail(const std::string& key, const std::string& why);

  const std::multimap<std::string, std::string>& params_;
  std::string error_;
};

inline constexpr std::size_t min_password_chars = 8;

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF); `chars` receives the count of code points.
bool valid_utf8(std::string_view text, std::size_t& chars);

}  // namespace pellomira::server
