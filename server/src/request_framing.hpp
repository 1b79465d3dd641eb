// Where one HTTP/1.1 request ends in the bytes received so far. The server reads a whole
// request, header and body, before a worker takes it, and refuses what is too long to wait
// for: so no request can hold a worker while it trickles in, and no body is read past its
// limit, whatever the method.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellomira::server {

struct RequestLimits {
  std::size_t header_bytes = 16 * 1024;  // request line and header fields
  std::size_t body_bytes = 64 * 1024;    // the game sends no bodies at all
};

struct Framing {
  enum class Kind { incomplete, complete, refused };
  Kind kind = Kind::incomplete;
  std::size_t length = 0;  // complete: bytes of the header block and the body
  int status = 0;          // refused: the HTTP status of the answer
  std::string reason;      // refused: why, for the answer's "error"
};

Framing frame_request(std::string_view received, const RequestLimits& limits);

// The byte ranges of a Range header as the HTTP library gives them: first and last byte,
// -1 for a missing end ("500-" is {500, -1}, the suffix "-500" is {-1, 500}).
using ByteRanges = std::vector<std::pair<ssize_t, ssize_t>>;

// Fits `ranges` to a file of `size` bytes: a range reaching past the end ends at the last
// byte, one that starts past it is dropped. False when none is left, which answers 416.
// Several ranges become none: the whole file is sent, as HTTP allows.
bool clamp_ranges(ByteRanges& ranges, std::uintmax_t size);

}  // namespace pellomira::server
