/*
 * Loads a chart, writes what is played as a fixed text and hashes that text. Every byte of the
 * text counts: a change in the order, the spacing or the number format gives every chart a new
 * identity and separates it from the plays recorded under the old one.
 */
#include "chart/chart_identity.hpp"

#include <array>

#include "engine/core/number_text.hpp"

#ifdef __EMSCRIPTEN__
#include "engine/core/sha256_digest.hpp"
#else
// The plain SHA-256 functions rather than EVP, for the reason engine/core/md5.cpp gives:
// the chart tool hashes a few charts per run and should not pay for EVP's set-up.
#define OPENSSL_API_COMPAT 10101
#include <openssl/sha.h>
#endif

namespace chart {
namespace {

// Part of the hashed text itself, so it is not free to reword.
constexpr std::string_view first_line = "pellomira chart identity 1";

// The shortest text that reads back as the same double ("0.5", "150", "-0.012", "1e+20").
void append_number(std::string& text, double value) { text.append(engine::shortest_text(value)); }

// Writes one list as one line, a tempo row at 0 of 150 as " 0=150". Only SPEEDS rows carry length
// and unit as well, giving four numbers.
void append_list(std::string& text, std::string_view name, const TimingList& list, bool speeds) {
  text.append(name);
  // A missing list and an empty one are written differently, so they give different identities.
  if (list.state != TimingState::rows) text.append(list.absent() ? " absent" : " empty");
  for (const TimingRow& row : list.rows) {
    text.push_back(' ');
    append_number(text, row.pos);
    text.push_back('=');
    append_number(text, row.value);
    if (!speeds) continue;
    text.push_back('=');
    append_number(text, row.length);
    text.push_back('=');
    append_number(text, row.unit);
  }
  text.push_back('\n');
}

}  // namespace

std::string identity_text(const LoadedChart& chart, int style) {
  std::string text;
  text.append(first_line).append("\n");
  text.append(style == 2 ? "style double\n" : "style single\n");
  text.append("panels ").append(std::to_string(chart.panels)).append("\n");
  text.append("offset ");
  append_number(text, chart.offset);
  text.push_back('\n');
  for (TimingTag tag : timing_tags) append_list(text, tag_name(tag), chart.lists[tag], tag == TimingTag::SPEEDS);
  text.append("notes\n");
  for (std::string_view line : chart.raw_stream.lines().lines) {
    // build_raw_stream ends its rows with a carriage return but the split markers have none;
    // without this the hash would depend on that.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    text.append(line).push_back('\n');
  }
  return text;
}

std::string sha256_hex(std::string_view bytes) {
#ifdef __EMSCRIPTEN__
  engine::Sha256Digest own;
  own.update(bytes.data(), bytes.size());
  const std::array<unsigned char, 32> digest = own.finish();
#else
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest;
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
#endif
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * digest.size());
  for (unsigned char byte : digest) {
    // High half first: the byte 0xAF becomes "af".
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
  }
  return out;
}

std::string chart_identity(std::string_view file_text, std::string_view locator, int style) {
  return sha256_hex(identity_text(load_chart(file_text, locator, style), style));
}

}  // namespace chart
