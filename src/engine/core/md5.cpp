#include "engine/core/md5.hpp"

#include <cstdio>
#include <memory>
#include <vector>

#ifdef __EMSCRIPTEN__
#include "engine/core/md5_digest.hpp"
#else
// The plain MD5 functions, not the EVP interface: EVP reads the library's configuration
// file and sets up its providers at first use, a millisecond at every start of the chart
// tool, which hashes one file per run. These functions are deprecated in OpenSSL 3 but
// kept by it; the API level below keeps them declared without a warning.
#define OPENSSL_API_COMPAT 10101
#include <openssl/md5.h>
#endif

namespace engine {
namespace {

std::string hex_of(const unsigned char* digest, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * size);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(digits[digest[i] >> 4]);
    out.push_back(digits[digest[i] & 15]);
  }
  return out;
}

#ifdef __EMSCRIPTEN__
struct DigestContext {
  Md5Digest digest;
  void update(const void* data, size_t size) { digest.update(data, size); }
  std::string hex() {
    const auto bytes = digest.finish();
    return hex_of(bytes.data(), bytes.size());
  }
};
#else
struct DigestContext {
  MD5_CTX ctx;
  DigestContext() { MD5_Init(&ctx); }
  void update(const void* data, size_t size) { MD5_Update(&ctx, data, size); }
  std::string hex() {
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5_Final(digest, &ctx);
    return hex_of(digest, sizeof digest);
  }
};
#endif

}  // namespace

std::string md5_hex(std::string_view bytes) {
  DigestContext context;
  context.update(bytes.data(), bytes.size());
  return context.hex();
}

std::optional<std::string> md5_file(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::nullopt;
  DigestContext context;
  std::vector<char> buffer(1 << 16);
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
    context.update(buffer.data(), got);
  }
  if (std::ferror(file.get())) return std::nullopt;
  return context.hex();
}

}  // namespace engine
