#include "engine/image.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>

#include "engine/core/log.hpp"

namespace engine {

bool resize_image_to_jpeg(const std::string& source, int width, int height, const std::string& destination) {
  SDL_Surface* picture = IMG_Load(source.c_str());
  if (!picture) {
    log_line("image: cannot read " + source + ": " + IMG_GetError());
    return false;
  }
  // Linear filtering: banners are shrunk to a fraction of their size and must stay smooth.
  SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_XRGB8888);
  SDL_Surface* converted = scaled ? SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_XRGB8888, 0) : nullptr;
  bool ok = converted && SDL_SoftStretchLinear(converted, nullptr, scaled, nullptr) == 0;
  std::string temporary = destination + ".part";
  ok = ok && IMG_SaveJPG(scaled, temporary.c_str(), 90) == 0;
  if (ok && std::rename(temporary.c_str(), destination.c_str()) != 0) ok = false;
  if (!ok) {
    log_line("image: cannot write " + destination + ": " + SDL_GetError());
    std::remove(temporary.c_str());
  }
  if (converted) SDL_FreeSurface(converted);
  if (scaled) SDL_FreeSurface(scaled);
  SDL_FreeSurface(picture);
  return ok;
}

bool open_url(const std::string& url) {
  if (SDL_OpenURL(url.c_str()) != 0) {
    log_line("browser: cannot open " + url + ": " + SDL_GetError());
    return false;
  }
  return true;
}

}  // namespace engine
