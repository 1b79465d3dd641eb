// The web build's own MD5 gives the digests OpenSSL gives on the desktop: songs, caches
// and records are named by them.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/md5.hpp"
#include "engine/core/md5_digest.hpp"

namespace {

std::string own_hex(const std::string& bytes, size_t piece) {
  engine::Md5Digest digest;
  for (size_t at = 0; at < bytes.size(); at += piece)
    digest.update(bytes.data() + at, std::min(piece, bytes.size() - at));
  std::string hex;
  for (uint8_t byte : digest.finish()) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

TEST(Md5, OwnDigestMatchesTheLibrary) {
  EXPECT_EQ(own_hex("", 1), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(own_hex("The quick brown fox jumps over the lazy dog", 5), "9e107d9d372bb6826bd81d3542a419d6");
  // Every length around the 64-byte blocks and the 56-byte padding edge, fed whole and in
  // uneven pieces.
  for (size_t length = 0; length < 200; ++length) {
    std::string bytes;
    for (size_t i = 0; i < length; ++i) bytes.push_back(char(i * 37 + length));
    ASSERT_EQ(own_hex(bytes, bytes.size() + 1), engine::md5_hex(bytes)) << length;
    ASSERT_EQ(own_hex(bytes, 7), engine::md5_hex(bytes)) << length;
  }
}

}  // namespace
