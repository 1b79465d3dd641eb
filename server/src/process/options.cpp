/*
 * Turns the argument list into one Options value in two passes over the same list: the first
 * applies the settings files, the second the command line itself, so a later assignment overwrites
 * an earlier one. Lines of a file and pairs of the command line meet in one dispatcher, which
 * stores a text as it is or hands it to a parser that checks its range. What depends on several
 * options together is checked only after both passes, since either source may supply its half. The
 * checks here report a bad setting by throwing std::invalid_argument, so no half-filled Options is
 * returned.
 */
#include "process/options.hpp"

#include <charconv>
#include <fstream>
#include <stdexcept>

namespace pellomira::server {

const char* const usage =
    "usage: pellomira-server [--config FILE] --listen HOST:PORT --db URL --content DIR\n"
    "                        [--mail-outbox DIR | --smtp URL] [--mail-from ADDRESS] [--log FILE]\n"
    "                        [--tls-cert FILE --tls-key FILE] [--trusted-proxy ADDRESS ...] [LIMIT VALUE ...]\n"
    "                        [--accept-password-queries] [--play DIR]\n"
    "  --play DIR: the game for browsers (scripts/build-web's build-web/play), served at /play/ [CONTENT/play]\n"
    "  --db sqlite:PATH | postgresql://USER@HOST:PORT/DATABASE\n"
    "  --accept-password-queries: UNSAFE, for old games only: also take the old requests that\n"
    "    carry the password in their query, where every proxy and log can read it\n"
    "  --config FILE: \"name = value\" lines for the options here; the command line wins\n"
    "  limits (defaults in brackets):\n"
    "    --max-connections N          open connections over all clients [what the open-file limit allows]\n"
    "    --connections-per-address N  of one IPv4 address or IPv6 /64 [256]\n"
    "    --handshakes-per-second N    TLS handshakes one address may start [200]\n"
    "    --first-request-seconds S    from the connect to the end of the first request [2]\n"
    "    --request-seconds S          from a later request's first byte to its end [10]\n"
    "    --idle-seconds S             a kept-alive connection waiting for its next request [5]\n"
    "    --max-header-bytes N         request line and header [16384]\n"
    "    --max-body-bytes N           request body [65536]\n"
    "    --max-buffered-bytes N       unfinished requests over all connections [67108864]\n";

namespace {

// The one option without a value (in a settings file: "accept-password-queries = yes").
const std::string accept_password_queries = "--accept-password-queries";

// Splits at the last colon, because an IPv6 host has colons of its own: "[::1]:8080" gives the
// host "::1", without its brackets, and the port 8080. The options are written only after both
// parts have passed, and ":8080" is refused for its empty host.
void parse_listen(const std::string& text, Options& options) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw std::invalid_argument("--listen needs HOST:PORT, got \"" + text + "\"");
  std::string host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::string port = text.substr(colon + 1);
  int number = -1;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  // from_chars stops at the first character that is not part of a number, so "80x" is caught only
  // by comparing `end` with the end of the text. Since 0 is refused too, port 0 is free to mean
  // "no --listen given" in parse_options.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535) {
    throw std::invalid_argument("--listen needs a port from 1 to 65535, got \"" + port + "\"");
  }
  options.host = host;
  options.port = number;
}

// Parsing into an unsigned type makes from_chars refuse "-1" rather than wrap it to a huge limit;
// a number too big for size_t comes back as an error as well.
std::size_t parse_count(const std::string& flag, const std::string& text) {
  std::size_t number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || number == 0) {
    throw std::invalid_argument(flag + " needs a whole number above 0, got \"" + text + "\"");
  }
  return number;
}

std::chrono::milliseconds parse_seconds(const std::string& flag, const std::string& text) {
  double seconds = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The lower bound is written as a negation because from_chars also reads "nan", for which each
  // comparison is false: `seconds < 0.01` would let it through. "inf" fails the upper bound.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(seconds >= 0.01) || seconds > 86400) {
    throw std::invalid_argument(flag + " needs a number of seconds from 0.01 to 86400, got \"" + text + "\"");
  }
  // The cast cuts off parts of a millisecond: 2.5 becomes 2500 ms, 0.0255 becomes 25 ms. The lower
  // bound above keeps the result from becoming 0.
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// Sets the limit that `flag` names; false when it names none.
bool parse_limit(const std::string& flag, const std::string& value, HttpLimits& limits) {
  // Each row ties an option to the field it sets, so a new limit of either kind needs just a row
  // in the right table. The value is parsed only after a name has matched; an unknown option is
  // therefore reported as unknown, whatever its value.
  const std::pair<const char*, std::size_t HttpLimits::*> counts[] = {
      {"--max-connections", &HttpLimits::max_connections},
      {"--connections-per-address", &HttpLimits::per_address},
      {"--handshakes-per-second", &HttpLimits::handshakes_per_second},
      {"--max-header-bytes", &HttpLimits::header_bytes},
      {"--max-body-bytes", &HttpLimits::body_bytes},
      {"--max-buffered-bytes", &HttpLimits::buffered_bytes},
  };
  const std::pair<const char*, std::chrono::milliseconds HttpLimits::*> times[] = {
      {"--first-request-seconds", &HttpLimits::first_request},
      {"--request-seconds", &HttpLimits::request},
      {"--idle-seconds", &HttpLimits::idle},
  };
  for (const auto& [name, member] : counts) {
    if (flag == name) {
      limits.*member = parse_count(flag, value);
      return true;
    }
  }
  for (const auto& [name, member] : times) {
    if (flag == name) {
      limits.*member = parse_seconds(flag, value);
      return true;
    }
  }
  return false;
}

// One option and its value, from the command line or a settings file.
void apply(const std::string& flag, const std::string& value, Options& options, bool& outbox_given) {
  // The order matters at the end of this chain: the second accept_password_queries branch catches
  // what is neither yes nor no, and parse_limit comes last because its false means that nobody
  // knows the option. "--config" has no branch, so a settings file cannot name another one. An
  // option given twice keeps its last value, except for proxies, which are handed to add() one by
  // one.
  if (flag == "--listen")
    parse_listen(value, options);
  else if (flag == "--db")
    options.db = value;
  else if (flag == "--content")
    options.content = value;
  else if (flag == "--play")
    options.play = value;
  else if (flag == "--mail-outbox")
    options.mail_outbox = value, outbox_given = true;
  else if (flag == "--smtp")
    options.smtp = value;
  else if (flag == "--mail-from")
    options.mail_from = value;
  else if (flag == "--log")
    options.log = value;
  else if (flag == "--tls-cert")
    options.tls_certificate = value;
  else if (flag == "--tls-key")
    options.tls_key = value;
  else if (flag == "--trusted-proxy")
    options.trusted_proxies.add(value);
  else if (flag == accept_password_queries && (value == "yes" || value == "no"))
    options.accept_password_queries = value == "yes";
  else if (flag == accept_password_queries)
    throw std::invalid_argument(flag + " in a settings file needs yes or no, got \"" + value + "\"");
  else if (!parse_limit(flag, value, options.limits))
    throw std::invalid_argument("unknown option " + flag);
}

// Strips '\r' too, since getline leaves it on lines that end in CRLF. Text of nothing but blanks
// returns early, because substr would throw on npos.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A settings file: "name = value" lines, each the option --name with that value; blank
// lines and lines starting with '#' are skipped.
void apply_file(const std::string& path, Options& options, bool& outbox_given) {
  std::ifstream in(path);
  if (!in) throw std::invalid_argument("--config " + path + ": cannot be read");
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before blank lines and remarks are skipped, so that the number in a message is the
    // one an editor shows.
    ++number;
    line = trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    const std::string where = path + " line " + std::to_string(number) + ": ";
    // Only the first '=' separates, so a value may contain more of them: "db = sqlite:a=b" gives
    // the name "db" and the value "sqlite:a=b".
    const auto equals = line.find('=');
    const std::string name = equals == std::string::npos ? "" : trimmed(line.substr(0, equals));
    const std::string value = equals == std::string::npos ? "" : trimmed(line.substr(equals + 1));
    if (name.empty() || value.empty()) throw std::invalid_argument(where + "expected \"name = value\"");
    // apply() knows nothing of files, so its message gets the path and line put in front here.
    try {
      apply("--" + name, value, options, outbox_given);
    } catch (const std::invalid_argument& error) {
      throw std::invalid_argument(where + error.what());
    }
  }
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
  Options options;
  bool outbox_given = false;
  // The settings file comes first, wherever --config stands, so that the command line wins.
  // Every other option takes a value.
  for (std::size_t i = 0; i + 1 < args.size(); i += args[i] == accept_password_queries ? 1 : 2) {
    if (args[i] == "--config") apply_file(args[i + 1], options, outbox_given);
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // Handled before a value is asked for, as it has none here; the yes or no that apply() expects
    // comes from settings files.
    if (flag == accept_password_queries) {
      options.accept_password_queries = true;
      continue;
    }
    if (i + 1 >= args.size()) throw std::invalid_argument(flag + " needs a value");
    const std::string& value = args[++i];
    // A --config was applied in the first pass; applying it again here would let the file
    // overwrite options that stand before it. Its value has still been consumed by the ++i above.
    if (flag != "--config") apply(flag, value, options, outbox_given);
  }
  if (options.port == 0) throw std::invalid_argument("--listen HOST:PORT is required");
  if (options.db.empty()) throw std::invalid_argument("--db URL is required");
  if (options.content.empty()) throw std::invalid_argument("--content DIR is required");
  // The flag is needed because mail_outbox has a default and is never empty by itself. It is
  // shared by both passes, so an outbox in the file and --smtp on the command line also exclude
  // each other.
  if (outbox_given && !options.smtp.empty())
    throw std::invalid_argument("give either --mail-outbox or --smtp, not both");
  // True when exactly one of the two is set; both empty passes.
  if (options.tls_certificate.empty() != options.tls_key.empty()) {
    throw std::invalid_argument("TLS needs both --tls-cert FILE and --tls-key FILE");
  }
  // The default address passes this check too. Brackets and spaces are refused, so "Name <a@b>"
  // does not pass, and neither does an address that spans lines.
  if (options.mail_from.find('@') == std::string::npos ||
      options.mail_from.find_first_of("<>\r\n ") != std::string::npos) {
    throw std::invalid_argument("--mail-from needs a plain e-mail address");
  }
  return options;
}

}  // namespace pellomira::server
