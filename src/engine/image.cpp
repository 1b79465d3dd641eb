/*
 * Scales a picture into a JPEG by loading it, bringing it to a 32-bit format, stretching it and
 * encoding it through an SDL stream that passes its writes to an AtomicFileWriter. The writer's
 * commit comes last and runs only if the steps before it worked. The variant for use beside the
 * frames hands the job to the page under Emscripten and elsewhere blocks until the copy is made.
 * Opening a web address is a separate thin call into SDL.
 */
#include "engine/image.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#ifdef __EMSCRIPTEN__
#include "engine/page_pictures.hpp"
#endif

namespace engine {
namespace {

// An SDL stream that only writes, into the writer.
SDL_RWops* writer_stream(AtomicFileWriter& writer) {
  SDL_RWops* stream = SDL_AllocRW();
  if (!stream) return nullptr;
  stream->type = SDL_RWOPS_UNKNOWN;
  // The stream borrows the writer, which must outlive it; closing frees the stream alone and
  // commits nothing.
  stream->hidden.unknown.data1 = &writer;
  stream->size = [](SDL_RWops*) -> Sint64 { return -1; };
  stream->seek = [](SDL_RWops*, Sint64, int) -> Sint64 { return SDL_SetError("cannot seek while writing"); };
  stream->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  stream->write = [](SDL_RWops* self, const void* data, size_t size, size_t count) -> size_t {
    auto& target = *static_cast<AtomicFileWriter*>(self->hidden.unknown.data1);
    // SDL expects the number of objects written, not bytes: size 1 and count 4096 answers 4096, or
    // 0 if the writer fails.
    return target.write({static_cast<const char*>(data), size * count}) ? count : 0;
  };
  stream->close = [](SDL_RWops* self) -> int {
    SDL_FreeRW(self);
    return 0;
  };
  return stream;
}

}  // namespace

bool resize_image_to_jpeg(const std::string& source, int width, int height, const std::string& destination) {
  SDL_Surface* picture = IMG_Load(source.c_str());
  if (!picture) {
    log_line("image: cannot read " + source + ": " + IMG_GetError());
    return false;
  }
  // Linear filtering: banners are shrunk to a fraction of their size and must stay smooth.
  SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_XRGB8888);
  // The linear stretch takes only 32-bit surfaces of one and the same format, so the loaded
  // picture is converted first.
  SDL_Surface* converted = scaled ? SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_XRGB8888, 0) : nullptr;
  bool ok = converted && SDL_SoftStretchLinear(converted, nullptr, scaled, nullptr) == 0;
  // Through the game's own file writer: flushed to the disk before it is renamed into
  // place, like every other file the game writes.
  AtomicFileWriter writer(destination);
  ok = ok && writer.ok();
  SDL_RWops* output = ok ? writer_stream(writer) : nullptr;
  // The 0 keeps the encoder from freeing the stream, which is freed below on success and failure
  // alike; 90 is the JPEG quality.
  ok = output && IMG_SaveJPG_RW(scaled, output, 0, 90) == 0 && writer.ok();
  if (output) SDL_FreeRW(output);
  ok = ok && writer.commit();
  if (!ok) log_line("image: cannot write " + destination + ": " + (writer.ok() ? SDL_GetError() : writer.error()));
  if (converted) SDL_FreeSurface(converted);
  if (scaled) SDL_FreeSurface(scaled);
  SDL_FreeSurface(picture);
  return ok;
}

void resize_image_to_jpeg_beside_frames(const std::string& source, int width, int height,
                                        const std::string& destination) {
#ifdef __EMSCRIPTEN__
  page_pictures::write_resized_jpeg(source, width, height, destination);
#else
  resize_image_to_jpeg(source, width, height, destination);
#endif
}

bool open_url(const std::string& url) {
  if (SDL_OpenURL(url.c_str()) != 0) {
    log_line("browser: cannot open " + url + ": " + SDL_GetError());
    return false;
  }
  return true;
}

}  // namespace engine
