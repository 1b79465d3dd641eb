/*
 * Computes a SHA-256 digest from data given in pieces. update passes the bytes to blocks_, which
 * calls block back for the 64 bytes it reads at a time, and block folds them into state_. finish
 * lets blocks_ deliver what remains and then writes state_ out as bytes. Nothing resets state_
 * afterwards, so each message needs a fresh object.
 */
#include "engine/core/sha256_digest.hpp"

namespace engine {
namespace {

constexpr uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must stay within 1 to 31: at 0 the left shift would be by 32, which is undefined here.
uint32_t rotate_right(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

void Sha256Digest::block(const uint8_t* bytes) {
  uint32_t words[64];
  // Big-endian on every machine: bytes 01 02 03 04 give 0x01020304.
  for (int i = 0; i < 16; ++i)
    words[i] = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 | uint32_t(bytes[4 * i + 2]) << 8 |
               uint32_t(bytes[4 * i + 3]);
  // Each word needs only earlier ones (word 16 uses 0, 1, 9 and 14), so the order must ascend.
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = rotate_right(words[i - 15], 7) ^ rotate_right(words[i - 15], 18) ^ (words[i - 15] >> 3);
    const uint32_t s1 = rotate_right(words[i - 2], 17) ^ rotate_right(words[i - 2], 19) ^ (words[i - 2] >> 10);
    words[i] = words[i - 16] + s0 + words[i - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t s1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
    const uint32_t choice = (e & f) ^ (~e & g);
    const uint32_t first = h + s1 + choice + round_constants[i] + words[i];
    const uint32_t s0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
    const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const uint32_t second = s0 + majority;
    // Moved from h upwards so that each variable takes its neighbour's old value; e must read d
    // before c overwrites it.
    h = g;
    g = f;
    f = e;
    e = d + first;
    d = c;
    c = b;
    b = a;
    a = first + second;
  }
  // Added to the old state, not stored over it, which chains each block to those before.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

void Sha256Digest::update(const void* data, std::size_t size) {
  blocks_.add(data, size, [this](const uint8_t* bytes) { block(bytes); });
}

std::array<uint8_t, 32> Sha256Digest::finish() {
  blocks_.finish(true, [this](const uint8_t* bytes) { block(bytes); });
  std::array<uint8_t, 32> digest;
  // Highest byte first: i = 5 takes state_[1] shifted right by 16.
  for (int i = 0; i < 32; ++i) digest[i] = uint8_t(state_[i / 4] >> (8 * (3 - i % 4)));
  return digest;
}

}  // namespace engine
