#pragma once
// SHA-256 (FIPS 180-4) of our own, for the web build, where there is no crypto library to
// call; the desktop calls OpenSSL's and checks this one against it.
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/digest_blocks.hpp"

namespace engine {

class Sha256Digest {
 public:
  void update(const void* data, std::size_t size);
  std::array<uint8_t, 32> finish();

 private:
  void block(const uint8_t* bytes);

  uint32_t state_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  DigestBlocks blocks_;
};

}  // namespace engine
