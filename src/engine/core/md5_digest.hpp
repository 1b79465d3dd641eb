#pragma once
// MD5 (RFC 1321) of our own, for the web build, where there is no crypto library to
// call; the desktop calls OpenSSL's and checks this one against it.
#include <array>
#include <cstddef>
#include <cstdint>

namespace engine {

class Md5Digest {
 public:
  void update(const void* data, std::size_t size);
  std::array<uint8_t, 16> finish();

 private:
  void block(const uint8_t* bytes);

  uint32_t state_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  uint64_t length_ = 0;  // bytes so far
  uint8_t buffer_[64] = {};
  std::size_t buffered_ = 0;
};

}  // namespace engine
