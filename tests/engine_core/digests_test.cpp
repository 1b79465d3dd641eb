// The web build's own MD5 and SHA-256 give the digests OpenSSL gives on the desktop: songs,
// caches and records are named by the MD5, the boards by the SHA-256 of chart identities.
#include <gtest/gtest.h>

#define OPENSSL_API_COMPAT 10101
#include <openssl/sha.h>

#include <string>

#include "engine/core/md5.hpp"
#include "engine/core/md5_digest.hpp"
#include "engine/core/sha256_digest.hpp"

namespace {

std::string hex_of(const unsigned char* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 15];
  }
  return hex;
}

template <class Digest>
std::string own_hex(const std::string& bytes, size_t piece) {
  Digest digest;
  for (size_t at = 0; at < bytes.size(); at += piece)
    digest.update(bytes.data() + at, std::min(piece, bytes.size() - at));
  const auto result = digest.finish();
  return hex_of(result.data(), result.size());
}

std::string library_sha256_hex(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return hex_of(digest, sizeof digest);
}

TEST(Digests, OwnDigestsMatchTheLibrary) {
  using engine::Md5Digest, engine::Sha256Digest;
  EXPECT_EQ(own_hex<Md5Digest>("", 1), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(own_hex<Md5Digest>("The quick brown fox jumps over the lazy dog", 5), "9e107d9d372bb6826bd81d3542a419d6");
  EXPECT_EQ(own_hex<Sha256Digest>("", 1), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(own_hex<Sha256Digest>("abc", 2), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Every length around the 64-byte blocks and the 56-byte padding edge, fed whole and in
  // uneven pieces.
  for (size_t length = 0; length < 200; ++length) {
    std::string bytes;
    for (size_t i = 0; i < length; ++i) bytes.push_back(char(i * 37 + length));
    for (size_t piece : {bytes.size() + 1, size_t{7}}) {
      ASSERT_EQ(own_hex<Md5Digest>(bytes, piece), engine::md5_hex(bytes)) << length;
      ASSERT_EQ(own_hex<Sha256Digest>(bytes, piece), library_sha256_hex(bytes)) << length;
    }
  }
}

}  // namespace
