#pragma once
// MD5 (RFC 1321) of our own, for the web build, where there is no crypto library to
// call; the desktop calls OpenSSL's and checks this one against it.
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/digest_blocks.hpp"

namespace engine {

class Md5Digest {
 public:
  void update(const void* data, std::size_t size);
  std::array<uint8_t, 16> finish();

 private:
  void block(const uint8_t* bytes);

  uint32_t state_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  DigestBlocks blocks_;
};

}  // namespace engine
