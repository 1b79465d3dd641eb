#pragma once
// The browser's own picture decoding, for the web build: the page decodes a picture file
// off the frame thread (createImageBitmap), and the frames take its pixels when it is
// done; it also writes a scaled JPEG copy of a picture without the frames waiting for it.
#include <string>

namespace engine::page_pictures {

// Starts decoding the picture file; the ticket names it until it is taken or forgotten.
int start_decoding(const std::string& path);

enum class Decoding { under_way, done, failed };
// Where the decoding stands: once done, its size; once failed, why.
Decoding decoding_state(int ticket, int& width, int& height, std::string& failure);
// The decoded pixels (width x height, four bytes a pixel in the order R, G, B, A) copied
// into `rgba`; the ticket is forgotten.
void take_pixels(int ticket, void* rgba);
// The ticket's decoding is no longer wanted.
void forget(int ticket);

// Writes `source` scaled to width x height as a JPEG file at `destination` once the page
// has decoded, scaled and encoded it: in one piece, so no half-written copy is ever seen.
// A later call for the same destination takes the place of one still under way. A failure
// is logged.
void write_resized_jpeg(const std::string& source, int width, int height, const std::string& destination);

}  // namespace engine::page_pictures
