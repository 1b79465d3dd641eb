#pragma once
// Pictures as files: scaling a picture into a JPEG copy, and opening a web address in the
// desktop's browser.
#include <string>

namespace engine {

// Writes `source` scaled to width x height as a JPEG file at `destination` (written beside
// it first and renamed, so a half-written copy never stays). False, with a log line, when
// the source cannot be read or the copy cannot be written.
bool resize_image_to_jpeg(const std::string& source, int width, int height, const std::string& destination);
// The same copy made beside the frames: in the browser the page decodes, scales and encodes
// it off the frame thread, and the file appears whole when it is done (a later copy to the
// same destination takes the place of one still under way); elsewhere it is made here, at
// once. A failure is logged.
void resize_image_to_jpeg_beside_frames(const std::string& source, int width, int height,
                                        const std::string& destination);

// Opens the address in the user's browser (no shell is involved: the address is passed as
// one argument). False when nothing could open it.
bool open_url(const std::string& url);

}  // namespace engine
