#pragma once
// The 64-byte blocks that our own MD5 and SHA-256 digest, and the padding that ends the
// last: a 0x80 byte, zeros, and the length in bits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine {

class DigestBlocks {
 public:
  // Hands every block the bytes complete to `block` (a function of const uint8_t*).
  template <class Block>
  void add(const void* data, std::size_t size, Block&& block) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    length_ += size;
    while (size > 0) {
      const std::size_t take = std::min(size, sizeof buffer_ - buffered_);
      std::memcpy(buffer_ + buffered_, bytes, take);
      buffered_ += take;
      bytes += take;
      size -= take;
      if (buffered_ == sizeof buffer_) {
        block(buffer_);
        buffered_ = 0;
      }
    }
  }

  // Pads and hands over the last blocks; the length is big-endian for SHA-256, little-endian
  // for MD5.
  template <class Block>
  void finish(bool big_endian, Block&& block) {
    const uint64_t bits = length_ * 8;
    const uint8_t one = 0x80, zero = 0;
    add(&one, 1, block);
    while (buffered_ != 56) add(&zero, 1, block);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = uint8_t(bits >> (8 * (big_endian ? 7 - i : i)));
    add(length, 8, block);
  }

 private:
  uint64_t length_ = 0;  // bytes so far
  uint8_t buffer_[64] = {};
  std::size_t buffered_ = 0;
};

}  // namespace engine
