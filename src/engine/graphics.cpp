/*
 * Draws pictures, rectangles and text through an SDL renderer and keeps the textures behind them.
 * A sprite draw first readies its texture, reading a released picture from its file again, then
 * passes count_draw, which carries out a pending clear and adds to the counts, and only then sets
 * blending and copies. The frame number ties the parts together: draws stamp pictures and cached
 * text with it, and the release methods drop what carries an older stamp. begin_frame must
 * therefore come before the draws of each frame, as it advances that number and empties the
 * counts.
 */
#include "engine/graphics.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/utf8.hpp"
#ifdef __EMSCRIPTEN__
#include "engine/page_pictures.hpp"
#endif

namespace engine {

// A picture's texture. One the game may let go of while nobody draws it keeps the file it
// came from and is read from it again when it is next drawn.
struct Sprite::Texture {
  // Owned here. Null before the first upload and while the picture is let go of.
  SDL_Texture* texture = nullptr;
  std::string path;  // set when it may be let go of
  // Width times height times 4, set at the first upload and kept through a release, so 0 means the
  // picture was never uploaded.
  std::size_t bytes = 0;
  bool opaque = false;     // every pixel fully opaque: drawn without blending where that looks the same
  uint64_t drawn_in = 0;   // the frame of its last draw
  ~Texture() { release(); }
  // Path, size and opaqueness stay, which is what lets texture_ready bring the picture back. A
  // second call does nothing, as the pointer is null by then.
  void release() {
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
  }
};

Sprite::Sprite() = default;
Sprite::~Sprite() = default;
Sprite::Sprite(Sprite&&) noexcept = default;
Sprite& Sprite::operator=(Sprite&&) noexcept = default;
// A released picture still counts as valid while it has a path to be read from again.
bool Sprite::valid() const { return texture_ && (texture_->texture || !texture_->path.empty()); }

namespace {

// Entries kept by key, the least recently used dropped first once there are too many or
// their costs add up to too much. Keys are viewed in the entries, which never move. Each
// entry knows the frame it was last used in.
template <class Value>
class LruCache {
 public:
  LruCache(std::size_t max_entries, std::size_t max_cost) : max_entries_(max_entries), max_cost_(max_cost) {}

  // Splicing relinks the entry without moving it, so the iterator and the key view in the index
  // stay good. The pointer returned lasts until the entry is dropped by insert or
  // drop_unused_since.
  Value* find(std::string_view key, uint64_t frame) {
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);
    found->second->used_in = frame;
    return &found->second->value;
  }
  // Drops the entries not used in `frame` or later.
  void drop_unused_since(uint64_t frame) {
    // Each use moves an entry to the front and frame numbers only grow, so the stale entries stand
    // together at the back and the loop can stop at the first recent one.
    while (!entries_.empty() && entries_.back().used_in < frame) {
      cost_ -= entries_.back().cost;
      // The index goes first: its key is a view into the string that pop_back destroys.
      index_.erase(entries_.back().key);
      entries_.pop_back();
    }
  }
  // The key must not be in the cache yet, so callers try find first. A second entry under the same
  // key would not enter the index, as emplace keeps the older one.
  Value& insert(std::string key, Value value, std::size_t cost, uint64_t frame) {
    // With 4,000,000 of 4,194,304 used, a new cost of 300,000 pushes out the oldest entries until
    // it fits. A single entry dearer than the whole limit empties the cache and is still kept,
    // because the loop ends when nothing is left to drop.
    while (!entries_.empty() && (entries_.size() >= max_entries_ || cost_ + cost > max_cost_)) {
      cost_ -= entries_.back().cost;
      index_.erase(entries_.back().key);
      entries_.pop_back();
    }
    entries_.push_front(Entry{std::move(key), std::move(value), cost, frame});
    cost_ += cost;
    // The view must be taken from the stored entry: the parameter was moved from, and its string
    // ends with this call.
    index_.emplace(entries_.front().key, entries_.begin());
    return entries_.front().value;
  }

 private:
  struct Entry {
    std::string key;
    Value value;
    std::size_t cost;
    uint64_t used_in;
  };
  std::list<Entry> entries_;  // the most recently used first
  std::unordered_map<std::string_view, typename std::list<Entry>::iterator> index_;
  // cost_ is the sum over the entries now held, so it must change with every push and pop.
  std::size_t max_entries_, max_cost_, cost_ = 0;
};

struct TextureDeleter {
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

// A line of text rendered white (tinted when drawn); no texture when it could not be
// rendered, which is kept too so that it is not tried again on every frame.
struct RenderedLine {
  std::unique_ptr<SDL_Texture, TextureDeleter> texture;
  int width = 0, height = 0;
};

// No text drawn is longer than this, and no line wider (the surface is 960 wide): a
// longer one is cut, so that a hostile text costs no more than a long one.
constexpr std::size_t max_text_bytes = 64 * 1024;
// Measured before draw_text applies its scale.
constexpr int max_line_pixels = 4096;

}  // namespace

// Each font keeps the texts it laid out (by width and text) and the lines it rendered.
struct Font::Impl {
  // Owned, and closed with the font. Null for a digit font and for a file that could not be
  // opened.
  TTF_Font* ttf = nullptr;
  // Digit fonts: one sprite frame per character.
  std::shared_ptr<Sprite::Texture> glyph_texture;
  // Characters whose place in chars is at or past glyph_frames have no picture and are skipped
  // when drawn.
  int glyph_frames = 0, glyph_width = 0, glyph_height = 0;
  // The character at place i is drawn with frame i. The lookup goes byte by byte, so each one has
  // to be a single byte.
  std::string chars;

  LruCache<TextLayout> layouts{512, 4 << 20};     // cost: bytes of text
  // A line of 960 by 40 pixels costs 38,400, so about 109 of them reach the cost limit before the
  // limit of 256 entries does.
  LruCache<RenderedLine> rendered{256, 4 << 20};  // cost: pixels

  ~Impl() {
    if (ttf) TTF_CloseFont(ttf);
  }

  // A digit font is as wide as its byte count: three digits of 10 pixels give 30. A text that
  // cannot be measured counts as 0 wide, so it passes for fitting and is neither wrapped nor cut.
  double measure(std::string_view text) const {
    if (glyph_texture) return double(glyph_width) * double(text.size());
    int w = 0, h = 0;
    if (!ttf || text.empty() || TTF_SizeUTF8(ttf, std::string(text).c_str(), &w, &h) != 0) return 0;
    return w;
  }

  // The bytes of the text's start that fit in `width` pixels: at least one character.
  std::size_t fitting_bytes(std::string_view text, double width) const {
    int extent = 0, count = 0;
    if (glyph_texture) {
      // A width of 45 with glyphs of 10 gives 4 characters. Glyphs without a width would divide by
      // zero, so then everything fits.
      count = glyph_width > 0 ? int(width / glyph_width) : int(text.size());
    } else if (!ttf || TTF_MeasureUTF8(ttf, std::string(text).c_str(), int(width), &extent, &count) != 0) {
      // Reporting the whole length makes lay_out stop cutting a word it cannot measure.
      return text.size();
    }
    // The count is in characters and is turned into bytes so that a cut falls between characters.
    // At least one is taken even when none fits; with 0 the loop in lay_out that breaks long words
    // would never advance.
    return std::max<std::size_t>(byte_offset_of_char(text, static_cast<std::size_t>(std::max(count, 1))), 1);
  }

  // One line, cut where it grows wider than any line is drawn.
  std::string single_line(std::string_view text) const {
    if (measure(text) <= max_line_pixels) return std::string(text);
    return std::string(text.substr(0, fitting_bytes(text, max_line_pixels)));
  }

  // Fills each line greedily: a word joins the current line while the joined text still fits,
  // otherwise that line is finished and the word starts the next one.
  TextLayout lay_out(std::string_view text, double width) const {
    TextLayout layout;
    // Every finished line goes through here, so each is held to the pixel limit and the layout's
    // width is that of its widest line.
    auto add = [&](std::string line) {
      line = single_line(line);
      layout.width = std::max(layout.width, measure(line));
      layout.lines.push_back(std::move(line));
    };
    // A width of 0 or less means no wrapping: the whole text becomes one line, and an empty text
    // gives no lines at all.
    if (width <= 0) {
      if (!text.empty()) add(std::string(text));
      return layout;
    }
    // Words move to the next line as a whole; a word wider than a line is broken.
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
      // After the last word find gives npos, which becomes the text's end, and at then steps past
      // it and ends the loop. Two spaces in a row give an empty word, so "a  b" keeps both spaces
      // within a line, while spaces at a line's start vanish because the line is still empty.
      std::size_t end = std::min(text.find(' ', at), text.size());
      std::string_view word = text.substr(at, end - at);
      at = end + 1;
      std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
      if (measure(longer) <= width) {
        line = std::move(longer);
        continue;
      }
      // The line is empty when the very first word is too wide, and then there is nothing to
      // finish.
      if (!line.empty()) add(std::exchange(line, {}));
      // Only a word wider than a whole line enters the loop. With digits of 10 pixels and a width
      // of 45, "12345678" adds "1234" and leaves "5678", which the next words may still join.
      for (std::size_t piece = fitting_bytes(word, width); piece < word.size(); piece = fitting_bytes(word, width)) {
        add(std::string(word.substr(0, piece)));
        word.remove_prefix(piece);
      }
      line = std::string(word);
    }
    // The loop adds a line only when a word overflows it, so the last one is still waiting here.
    if (!line.empty()) add(std::move(line));
    return layout;
  }

  // The reference points into the cache: a later layout with the same font, or a release of its
  // text, may end it.
  const TextLayout& layout(std::string_view text, double width, uint64_t frame) {
    // Owns the shortened text that the view is pointed at below, so it has to live until the end
    // of the method.
    std::string cut;
    if (text.size() > max_text_bytes) {
      // Copies at most four bytes past the limit before the exact cut, not the whole of an
      // oversized text.
      cut = cut_to_bytes(std::string(text.substr(0, max_text_bytes + 4)), max_text_bytes);
      text = cut;
    }
    // The number holds no bar, so the first bar always ends the width and two different pairs
    // cannot share a key. Widths are rounded: 300.2 and 300.4 both give "300|" and share one
    // layout.
    std::string key = std::to_string(std::lround(width)) + "|" + std::string(text);
    if (TextLayout* kept = layouts.find(key, frame)) return *kept;
    TextLayout made = lay_out(text, width);
    // Counts the text about twice, once in the key and once in the lines. It is read before the
    // key is moved away.
    const std::size_t cost = key.size() * 2;
    return layouts.insert(std::move(key), std::move(made), cost, frame);
  }

  // Needs an open ttf, which draw_text checks first. As with layouts, the reference lasts only
  // until the cache drops the line.
  const RenderedLine& render(SDL_Renderer* renderer, const std::string& line, uint64_t frame, DrawCounts& counts) {
    if (RenderedLine* kept = rendered.find(line, frame)) return *kept;
    // Counts each line missing from the cache, before it is known whether the rendering succeeds.
    ++counts.texture_uploads;
    RenderedLine made;
    if (SDL_Surface* surface = TTF_RenderUTF8_Blended(ttf, line.c_str(), SDL_Color{255, 255, 255, 255})) {
      made.texture.reset(SDL_CreateTextureFromSurface(renderer, surface));
      // The size is taken only along with a texture, so a failed line stays 0 by 0 and enters the
      // cache at the least cost of 1.
      if (made.texture) {
        made.width = surface->w;
        made.height = surface->h;
      }
      SDL_FreeSurface(surface);
    }
    if (!made.texture) log_line("graphics: cannot draw a text of " + std::to_string(line.size()) + " bytes");
    const std::size_t cost = std::max<std::size_t>(1, std::size_t(made.width) * std::size_t(made.height));
    return rendered.insert(line, std::move(made), cost, frame);
  }
};

Font::Font() = default;
Font::~Font() = default;
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;
// A font whose file could not be opened still has its impl_, so the two sources of glyphs are what
// counts.
bool Font::valid() const { return impl_ && (impl_->ttf || impl_->glyph_texture); }

// Opacity runs in a straight line from 0 at y_transparent to 1 at y_opaque, whichever of the two
// is higher up. With 100 and 200, a y of 150 gives 0.5, and 250 gives 1.5, which is held to 1.
double VerticalFade::alpha_at(double y) const {
  // Equal lines make a hard edge, and the division below would be by zero.
  if (y_opaque == y_transparent) return y >= y_opaque ? 1.0 : 0.0;
  double t = (y - y_transparent) / (y_opaque - y_transparent);
  return std::clamp(t, 0.0, 1.0);
}

namespace {

SDL_Renderer* sdl(void* renderer) { return static_cast<SDL_Renderer*>(renderer); }

// Rounds to the nearest step: 0.5 gives 128, and 0.999 already gives 255, which draw_sprite takes
// as full opacity.
uint8_t alpha_byte(double alpha) { return uint8_t(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0)); }

SDL_BlendMode sdl_blend(Blend blend) { return blend == Blend::additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND; }

// Sets the colour and blending for a plain rectangle and gives its SDL form.
SDL_FRect set_rect_colour(SDL_Renderer* renderer, Blend blend, Rect r, Color color, double alpha) {
  SDL_SetRenderDrawBlendMode(renderer, sdl_blend(blend));
  SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, alpha_byte(alpha));
  return SDL_FRect{float(r.x1), float(r.y1), float(r.x2 - r.x1), float(r.y2 - r.y1)};
}

}  // namespace

// The renderer is borrowed: the destructor does not destroy it. Without the font library text
// stays undrawn, but pictures and rectangles still work, so a failure is only logged.
Graphics::Graphics(void* renderer) : renderer_(renderer) {
  if (!TTF_WasInit() && TTF_Init() != 0) log_line(std::string("graphics: fonts unavailable: ") + TTF_GetError());
}

Graphics::~Graphics() = default;

// The size bounds the pixel count, decides when a sprite covers everything and sets the area of a
// headless save_png. The renderer itself is not resized.
void Graphics::set_surface_size(int width, int height) {
  width_ = width;
  height_ = height;
}

namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

// Whether every pixel of a surface of four bytes a pixel has all the bits of `alpha` set.
bool alpha_full(const SDL_Surface* surface, uint32_t alpha) {
  for (int y = 0; y < surface->h; ++y) {
    // Rows are found by pitch, as a surface may pad them beyond four bytes times its width.
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < surface->w; ++x)
      if ((row[x] & alpha) != alpha) return false;
  }
  return true;
}

bool every_pixel_opaque(SDL_Surface* surface) {
  // A picture without an alpha channel may still name a colour that is transparent.
  const bool keyed = SDL_HasColorKey(surface);
  if (!surface->format->Amask && !keyed) return true;
  // Four bytes a pixel with an alpha channel are read as they are; the rest is converted.
  if (surface->format->BytesPerPixel == 4 && !keyed) return alpha_full(surface, surface->format->Amask);
  std::unique_ptr<SDL_Surface, SurfaceDeleter> argb(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0));
  // A failed conversion answers false: the picture is then drawn with blending, which looks right
  // for both kinds.
  return argb && alpha_full(argb.get(), 0xFF000000u);
}

}  // namespace

// The picture's file made into a texture; false (with a log line) when it cannot be read.
bool Graphics::upload_picture(Sprite::Texture& texture, const std::string& path, int most_width, int most_height) {
  std::unique_ptr<SDL_Surface, SurfaceDeleter> surface(IMG_Load(path.c_str()));
  // A most_width of 0 or less sets no limit. A picture over either limit is resampled to exactly
  // the two given sizes; one within both is left as it is.
  if (surface && most_width > 0 && (surface->w > most_width || surface->h > most_height)) {
    // SDL's linear stretch works only between surfaces of one 32-bit format, hence the conversion
    // first.
    std::unique_ptr<SDL_Surface, SurfaceDeleter> argb(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    std::unique_ptr<SDL_Surface, SurfaceDeleter> smaller(
        SDL_CreateRGBSurfaceWithFormat(0, most_width, most_height, 32, SDL_PIXELFORMAT_ARGB8888));
    // When any step of the shrinking fails, the picture goes on at its full size.
    if (argb && smaller && SDL_SoftStretchLinear(argb.get(), nullptr, smaller.get(), nullptr) == 0)
      surface = std::move(smaller);
  }
  if (!surface) {
    log_line("graphics: cannot load picture " + path + ": " + IMG_GetError());
    return false;
  }
  return make_texture(texture, surface.get(), path);
}

// The surface stays the caller's. On failure the texture is left null, which texture_ready passes
// on to the draws as nothing to draw.
bool Graphics::make_texture(Sprite::Texture& texture, SDL_Surface* surface, const std::string& path) {
  texture.texture = SDL_CreateTextureFromSurface(sdl(renderer_), surface);
  if (!texture.texture) {
    log_line("graphics: cannot load picture " + path + ": " + SDL_GetError());
    return false;
  }
  ++counts_.texture_uploads;
  // Neither value changes when the same file is read again, so a picture coming back skips the
  // scan of all its pixels.
  if (texture.bytes == 0) {  // read for the first time
    texture.opaque = every_pixel_opaque(surface);
    texture.bytes = std::size_t(surface->w) * std::size_t(surface->h) * 4;
  }
  return true;
}

// Needs a live texture, as the frame size comes from it. Frames lie side by side in one row: a
// picture 320 wide with 4 frames has frames 80 wide.
Sprite Graphics::sprite_of(std::shared_ptr<Sprite::Texture> texture, int frames, double origin_x, double origin_y) {
  Sprite sprite;
  int w = 0, h = 0;
  SDL_QueryTexture(texture->texture, nullptr, nullptr, &w, &h);
  // Counts as drawn now, so that a release before the first draw does not take a picture just
  // loaded.
  texture->drawn_in = frame_;
  sprite.texture_ = std::move(texture);
  sprite.frames_ = std::max(1, frames);
  // Whole pixels only: with 322 and 4 frames, the last 2 columns belong to no frame.
  sprite.frame_width_ = w / sprite.frames_;
  sprite.frame_height_ = h;
  sprite.origin_x_ = origin_x;
  sprite.origin_y_ = origin_y;
  return sprite;
}

Sprite Graphics::load_sprite(const std::string& path, int frames, double origin_x, double origin_y,
                             Keeping keeping) {
  auto made = std::make_shared<Sprite::Texture>();
  if (!upload_picture(*made, path)) return {};
  if (keeping == Keeping::while_drawn) {
    // The path marks the picture as one that can be read again. It is set only after a good load,
    // and the list holds weak pointers, so it does not keep an unused picture alive.
    made->path = path;
    released_when_unused_.push_back(made);
  }
  return sprite_of(std::move(made), frames, origin_x, origin_y);
}

// The path is not kept, so the picture stays loaded as long as something shares it. Reading it
// again through texture_ready would give it at full size.
Sprite Graphics::load_picture_within(const std::string& path, int width, int height) {
  auto made = std::make_shared<Sprite::Texture>();
  if (!upload_picture(*made, path, width, height)) return {};
  Sprite sprite = sprite_of(std::move(made), 1, 0, 0);
  sprite.center_origin();
  return sprite;
}

PictureReading::~PictureReading() {
#ifdef __EMSCRIPTEN__
  // Ticket 0 means there is no decoding to call off.
  if (ticket_ != 0) page_pictures::forget(ticket_);
#endif
}
// The ticket leaves 0 behind, so that only one of the two destructors forgets it.
PictureReading::PictureReading(PictureReading&& other) noexcept
    : path_(std::move(other.path_)), ticket_(std::exchange(other.ticket_, 0)), read_(std::move(other.read_)) {}
PictureReading& PictureReading::operator=(PictureReading&& other) noexcept {
  if (this != &other) {
    // Takes over the old contents, and its destructor forgets a decoding still held. Overwriting
    // the ticket directly would leave that decoding without an owner.
    PictureReading gone(std::move(*this));
    path_ = std::move(other.path_);
    ticket_ = std::exchange(other.ticket_, 0);
    read_ = std::move(other.read_);
  }
  return *this;
}

// In the browser this starts a decoding that take_read_picture asks after. Elsewhere the picture
// is loaded here before the return, and a failed load is kept as an invalid sprite.
PictureReading Graphics::read_beside_frames(const std::string& path) {
  PictureReading reading;
  reading.path_ = path;
#ifdef __EMSCRIPTEN__
  reading.ticket_ = page_pictures::start_decoding(path);
#else
  reading.read_ = std::make_unique<Sprite>(load_sprite(path, 1, 0, 0));
#endif
  return reading;
}

// No value means nothing to take, either not yet or no longer; an invalid sprite means the reading
// failed. A result is handed out once, so a caller stops asking at the first value it gets.
std::optional<Sprite> Graphics::take_read_picture(PictureReading& reading) {
  if (reading.read_) {
    Sprite read = std::move(*reading.read_);
    reading.read_.reset();
    return read;
  }
#ifdef __EMSCRIPTEN__
  if (reading.ticket_ == 0) return std::nullopt;
  int width = 0, height = 0;
  std::string failure;
  const page_pictures::Decoding state = page_pictures::decoding_state(reading.ticket_, width, height, failure);
  if (state == page_pictures::Decoding::under_way) return std::nullopt;
  // From here on the reading's destructor no longer forgets the ticket, which is why the surface
  // failure below does so itself.
  const int ticket = std::exchange(reading.ticket_, 0);
  if (state == page_pictures::Decoding::failed) {
    log_line("graphics: cannot load picture " + reading.path_ + ": " + failure);
    return Sprite{};
  }
  // The page's pixels are bytes R, G, B, A: SDL's ABGR8888 on a little-endian machine.
  std::unique_ptr<SDL_Surface, SurfaceDeleter> surface(
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888));
  // take_pixels is told no row length, so the rows must follow each other without padding: a width
  // of 100 needs a pitch of 400.
  if (!surface || surface->pitch != width * 4) {
    page_pictures::forget(ticket);
    log_line("graphics: cannot load picture " + reading.path_ + ": " + SDL_GetError());
    return Sprite{};
  }
  page_pictures::take_pixels(ticket, surface->pixels);
  auto made = std::make_shared<Sprite::Texture>();
  if (!make_texture(*made, surface.get(), reading.path_)) return Sprite{};
  return sprite_of(std::move(made), 1, 0, 0);
#else
  return std::nullopt;
#endif
}

Font Graphics::load_font(const std::string& path, int size) {
  Font font;
  font.impl_ = std::make_unique<Font::Impl>();
  font.impl_->ttf = TTF_OpenFont(path.c_str(), size);
  if (!font.impl_->ttf) log_line("graphics: cannot load font " + path + ": " + TTF_GetError());
  return font;
}

// Shares the sprite's texture, so the font outlives the sprite it was made from. With chars
// "0123456789", a 7 is drawn with frame 7.
Font Graphics::make_digit_font(const Sprite& glyphs, std::string_view chars) {
  Font font;
  font.impl_ = std::make_unique<Font::Impl>();
  font.impl_->glyph_texture = glyphs.texture_;
  font.impl_->glyph_frames = glyphs.frames();
  font.impl_->glyph_width = glyphs.frame_width();
  font.impl_->glyph_height = glyphs.frame_height();
  font.impl_->chars = std::string(chars);
  return font;
}

SDL_Texture* Graphics::texture_ready(Sprite::Texture& texture) {
  // A failed reading clears the path, so it is not tried and logged again on every draw; the
  // sprite is invalid from then on.
  if (!texture.texture && !texture.path.empty() && !upload_picture(texture, texture.path)) texture.path.clear();
  return texture.texture;
}

// Brings a released picture back ahead of its draw and stamps it as drawn, so the next release
// spares it.
void Graphics::make_ready(const Sprite& sprite) {
  if (!rasterize_ || !sprite.texture_) return;
  sprite.texture_->drawn_in = frame_;
  texture_ready(*sprite.texture_);
}

// The stamp is set even when nothing is rasterized, so the picture's use is recorded all the same.
// Null tells the caller to draw nothing.
SDL_Texture* Graphics::texture_to_draw(Sprite::Texture& texture) {
  texture.drawn_in = frame_;
  return rasterize_ ? texture_ready(texture) : nullptr;
}

// Must run before the renderer draws: it carries out the pending clear, which would otherwise wipe
// what was just drawn.
void Graphics::count_draw(double x, double y, double width, double height) {
  clear_now();
  ++counts_.draw_calls;
  // Only the part on the surface counts: at x 900 and 100 wide on a surface of 960, that is 60
  // pixels. A negative size reaches the other way, hence the min and max.
  const double left = std::max(0.0, std::min(x, x + width)), right = std::min(double(width_), std::max(x, x + width));
  const double top = std::max(0.0, std::min(y, y + height)),
               bottom = std::min(double(height_), std::max(y, y + height));
  if (right > left && bottom > top) counts_.pixels_filled += int64_t(std::lround((right - left) * (bottom - top)));
}

// The counts of the frame before are lost here, so they have to be read earlier. A clear still
// pending stays pending.
void Graphics::begin_frame() {
  ++frame_;
  counts_ = {};
}

// Given 1000, a picture last drawn in frame 999 is let go of and one drawn in 1000 stays. A
// released one remains listed, as it may come back; an entry leaves once its picture is gone
// altogether.
void Graphics::release_pictures_not_drawn_since(uint64_t frame) {
  std::erase_if(released_when_unused_, [&](const std::weak_ptr<Sprite::Texture>& kept) {
    const std::shared_ptr<Sprite::Texture> texture = kept.lock();
    if (!texture) return true;
    if (texture->drawn_in < frame) texture->release();
    return false;
  });
}

std::size_t Graphics::held_picture_bytes() const {
  std::size_t held = 0;
  for (const std::weak_ptr<Sprite::Texture>& kept : released_when_unused_) {
    // A released picture still knows its size, so the texture is what tells whether it takes up
    // memory.
    if (const std::shared_ptr<Sprite::Texture> texture = kept.lock(); texture && texture->texture) held += texture->bytes;
  }
  return held;
}

// Text dropped here is laid out and rendered anew when next used. References from layout_text for
// this font may end.
void Graphics::release_text_not_drawn_since(const Font& font, uint64_t frame) {
  if (!font.impl_) return;
  font.impl_->layouts.drop_unused_since(frame);
  font.impl_->rendered.drop_unused_since(frame);
}

// Only remembered, and a later colour replaces an earlier one. The first draw or save_png carries
// it out, unless a sprite covering the whole surface makes it needless.
void Graphics::clear(Color color) {
  if (rasterize_) clear_pending_ = color;
}

void Graphics::clear_now() {
  if (!clear_pending_) return;
  const Color color = *clear_pending_;
  // Must be emptied before count_draw, which calls this method again and would otherwise never
  // stop.
  clear_pending_.reset();
  count_draw(0, 0, width_, height_);
  SDL_SetRenderDrawColor(sdl(renderer_), color.r, color.g, color.b, 255);
  SDL_RenderClear(sdl(renderer_));
}

// Draws the first frame of each picture into a new texture of the lower one's size, with their
// origins on the same point. What reaches beyond the lower picture is cut off. The result has no
// path, so it is not released and read again like a file's picture.
Sprite Graphics::layered_sprite(const Sprite& under, const Sprite& over) {
  Sprite layered;
  if (!under.valid() || !over.valid()) return layered;
  SDL_Renderer* renderer = sdl(renderer_);
  // Without an alpha channel, drawing it at an opacity is the renderer's plain blend.
  SDL_Texture* target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                          under.frame_width_, under.frame_height_);
  SDL_Texture* under_texture = texture_ready(*under.texture_);
  SDL_Texture* over_texture = texture_ready(*over.texture_);
  if (!target || !under_texture || !over_texture) {
    // Nothing owns the target yet; only at the end does the new sprite take it over.
    if (target) SDL_DestroyTexture(target);
    log_line(std::string("graphics: cannot layer two pictures: ") + SDL_GetError());
    return layered;
  }
  // Remembered so that later draws go where they went before.
  SDL_Texture* previous = SDL_GetRenderTarget(renderer);
  SDL_SetRenderTarget(renderer, target);
  const SDL_Rect under_frame{0, 0, under.frame_width_, under.frame_height_};
  const SDL_Rect over_frame{0, 0, over.frame_width_, over.frame_height_};
  // With origins at 50, 40 below and 20, 10 above, the upper picture lands at 30, 30.
  const SDL_FRect dest{float(under.origin_x_ - over.origin_x_), float(under.origin_y_ - over.origin_y_),
                       float(over.frame_width_), float(over.frame_height_)};
  // A texture keeps the tint, opacity and blending of its last draw, so all three are set afresh.
  // Copying without blending also replaces the new target's undefined pixels.
  SDL_SetTextureBlendMode(under_texture, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(under_texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(under_texture, 255);
  // Not passed through count_draw, whose pending clear would fall on this target instead of the
  // frame.
  SDL_RenderCopy(renderer, under_texture, &under_frame, nullptr);
  SDL_SetTextureBlendMode(over_texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureColorMod(over_texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(over_texture, 255);
  SDL_RenderCopyF(renderer, over_texture, &over_frame, &dest);
  SDL_SetRenderTarget(renderer, previous);
  ++counts_.texture_uploads;
  layered.texture_ = std::make_shared<Sprite::Texture>();
  layered.texture_->texture = target;
  layered.texture_->opaque = true;
  layered.texture_->bytes = std::size_t(under.frame_width_) * std::size_t(under.frame_height_) * 4;
  layered.frames_ = 1;
  layered.frame_width_ = under.frame_width_;
  layered.frame_height_ = under.frame_height_;
  layered.origin_x_ = under.origin_x_;
  layered.origin_y_ = under.origin_y_;
  return layered;
}

void Graphics::draw_sprite(const Sprite& sprite, int frame, double x, double y, const DrawParams& p) {
  if (!sprite.valid() || p.alpha <= 0) return;
  SDL_Texture* texture = texture_to_draw(*sprite.texture_);
  if (!texture) return;
  // Wraps in both directions, as the remainder of a negative number is negative: of 4 frames, -1
  // gives 3 and 5 gives 1.
  int f = ((frame % sprite.frames_) + sprite.frames_) % sprite.frames_;
  SDL_Rect source{f * sprite.frame_width_, 0, sprite.frame_width_, sprite.frame_height_};
  // A mirrored sprite with a negative scale comes out unmirrored, as the two signs cancel.
  double xs = p.mirror ? -p.xscale : p.xscale;
  double w = sprite.frame_width_ * std::abs(xs), h = sprite.frame_height_ * std::abs(p.yscale);
  double ox = sprite.origin_x_ * std::abs(xs), oy = sprite.origin_y_ * std::abs(p.yscale);
  int flip = SDL_FLIP_NONE;
  if (xs < 0) {
    flip |= SDL_FLIP_HORIZONTAL;
    // Keeps the origin's pixel on x when flipped. With a width of 100, an origin of 30 and x at
    // 200, the left edge moves from 170 to 130, and the flipped origin lies 70 further, at 200
    // again.
    ox = w - ox;
  }
  if (p.yscale < 0) {
    flip |= SDL_FLIP_VERTICAL;
    oy = h - oy;
  }
  SDL_FRect dest{float(x - ox), float(y - oy), float(w), float(h)};
  SDL_FPoint center{float(ox), float(oy)};
  // An opaque picture drawn unturned at full opacity covers what lies under it whatever the
  // blending: copied without blending, it looks the same for less work, and the frame's clear
  // is left out when it covers the whole surface.
  const bool covers = sprite.texture_->opaque && blend_ == Blend::normal && alpha_byte(p.alpha) == 255 && p.angle == 0;
  // Has to come before count_draw, which would carry out the clear.
  if (covers && dest.x <= 0 && dest.y <= 0 && dest.x + dest.w >= width_ && dest.y + dest.h >= height_)
    clear_pending_.reset();
  count_draw(dest.x, dest.y, dest.w, dest.h);
  SDL_SetTextureBlendMode(texture, covers ? SDL_BLENDMODE_NONE : sdl_blend(blend_));
  SDL_SetTextureColorMod(texture, p.color.r, p.color.g, p.color.b);
  SDL_SetTextureAlphaMod(texture, alpha_byte(p.alpha));
  // The turn is about the origin, not the middle. SDL turns clockwise for positive angles, so the
  // minus makes p.angle run counterclockwise.
  SDL_RenderCopyExF(sdl(renderer_), texture, &source, &dest, -p.angle, &center, SDL_RendererFlip(flip));
}

void Graphics::draw_sprite_stretched(const Sprite& sprite, int frame, double x, double y, double width, double height,
                                     Color color, double alpha) {
  if (!sprite.valid()) return;
  DrawParams p;
  // A frame 50 wide stretched to 200 gets a scale of 4. With an origin of 10, x is moved by 40
  // below, and draw_sprite takes the same 40 off again.
  p.xscale = width / sprite.frame_width_;
  p.yscale = height / sprite.frame_height_;
  p.color = color;
  p.alpha = alpha;
  // Stretched drawing places the frame's top-left corner, as the origin is not scaled in.
  draw_sprite(sprite, frame, x + sprite.origin_x_ * p.xscale, y + sprite.origin_y_ * p.yscale, p);
}

namespace {

// Draws the texture rectangle [u0,u1]x[v0,v1] onto the screen quad [x0,x1]x[y0,y1], cut into
// horizontal strips at the fade's two lines so the per-vertex alpha is exact.
void draw_faded_quad(SDL_Renderer* renderer, SDL_Texture* texture, int tex_w, int tex_h, double u0, double u1,
                     double v0, double v1, double x0, double x1, double y0, double y1, Color color, double alpha,
                     const VerticalFade& fade, bool mirror) {
  // From 0 to 100 with the fade's lines at 20 and 80, the cuts are 0, 20, 80 and 100. Opacity is
  // linear within each of the three strips, which is just what blending between vertices gives;
  // one uncut quad would ramp over its full height.
  std::vector<double> cuts{y0, y1};
  double top = std::min(y0, y1), bottom = std::max(y0, y1);
  for (double line : {fade.y_transparent, fade.y_opaque}) {
    // A line on an edge or outside needs no cut and would only add an empty strip.
    if (line > top && line < bottom) cuts.push_back(line);
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  // Measured from y0 and not from the top, so a quad with y1 above y0 shows its picture upside
  // down.
  auto v_at = [&](double y) { return y1 == y0 ? v0 : v0 + (v1 - v0) * (y - y0) / (y1 - y0); };
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    double ya = cuts[i], yb = cuts[i + 1];
    int base = int(vertices.size());
    for (double yy : {ya, yb}) {
      uint8_t a = alpha_byte(alpha * fade.alpha_at(yy));
      SDL_Color c{color.r, color.g, color.b, a};
      float v = float(v_at(yy) / tex_h);
      float ul = float((mirror ? u1 : u0) / tex_w), ur = float((mirror ? u0 : u1) / tex_w);
      vertices.push_back(SDL_Vertex{SDL_FPoint{float(x0), float(yy)}, c, SDL_FPoint{ul, v}});
      vertices.push_back(SDL_Vertex{SDL_FPoint{float(x1), float(yy)}, c, SDL_FPoint{ur, v}});
    }
    // Each strip has its own four corners, upper left, upper right, lower left and lower right,
    // split into two triangles. Three strips make 12 vertices and 18 indices.
    for (int k : {0, 1, 2, 1, 3, 2}) indices.push_back(base + k);
  }
  SDL_RenderGeometry(renderer, texture, vertices.data(), int(vertices.size()), indices.data(), int(indices.size()));
}

}  // namespace

// Scale signs are kept, so a negative scale turns the quad over by itself. p.angle is not applied
// here.
void Graphics::draw_sprite_faded(const Sprite& sprite, int frame, double x, double y, const DrawParams& p,
                                 const VerticalFade& fade) {
  if (!sprite.valid() || p.alpha <= 0) return;
  SDL_Texture* texture = texture_to_draw(*sprite.texture_);
  if (!texture) return;
  int tex_w = 0, tex_h = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &tex_w, &tex_h);
  int f = ((frame % sprite.frames_) + sprite.frames_) % sprite.frames_;
  double w = sprite.frame_width_ * p.xscale, h = sprite.frame_height_ * p.yscale;
  double x0 = x - sprite.origin_x_ * p.xscale, y0 = y - sprite.origin_y_ * p.yscale;
  count_draw(x0, y0, w, h);
  SDL_SetTextureBlendMode(texture, sdl_blend(blend_));
  // Tint and opacity travel with the vertices, so the texture's own are made neutral.
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  draw_faded_quad(sdl(renderer_), texture, tex_w, tex_h, f * sprite.frame_width_,
                  (f + 1) * sprite.frame_width_, 0, sprite.frame_height_, x0, x0 + w, y0, y0 + h, p.color, p.alpha,
                  fade, p.mirror);
}

// source_top and source_height are in the frame's own pixels, and x and y give the corner
// directly, without the origin.
void Graphics::draw_sprite_part_stretched(const Sprite& sprite, int frame, double source_top, double source_height,
                                          double x, double y, double width, double height, double alpha,
                                          const VerticalFade* fade) {
  if (!sprite.valid() || alpha <= 0 || height == 0) return;
  SDL_Texture* texture = texture_to_draw(*sprite.texture_);
  if (!texture) return;
  int tex_w = 0, tex_h = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &tex_w, &tex_h);
  int f = ((frame % sprite.frames_) + sprite.frames_) % sprite.frames_;
  // Both lines equal and far above anything drawn: alpha_at gives 1 everywhere and no cut is made.
  VerticalFade none{-1e9, -1e9};
  count_draw(x, y, width, height);
  SDL_SetTextureBlendMode(texture, sdl_blend(blend_));
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  draw_faded_quad(sdl(renderer_), texture, tex_w, tex_h, f * sprite.frame_width_,
                  (f + 1) * sprite.frame_width_, source_top, source_top + source_height, x, x + width, y, y + height,
                  white, alpha, fade ? *fade : none, false);
}

void Graphics::draw_sprite_part(const Sprite& sprite, int frame, double left, double top, double width, double height,
                                double x, double y, double xscale, double yscale, double alpha) {
  if (!sprite.valid() || alpha <= 0) return;
  SDL_Texture* texture = texture_to_draw(*sprite.texture_);
  if (!texture) return;
  // Held inside the frame so that the neighbouring frames of the strip do not show. In a frame 80
  // wide, a left of 60 with a width of 50 keeps 20, and the drawn size shrinks with it instead of
  // stretching.
  left = std::clamp(left, 0.0, double(sprite.frame_width_));
  top = std::clamp(top, 0.0, double(sprite.frame_height_));
  width = std::clamp(width, 0.0, sprite.frame_width_ - left);
  height = std::clamp(height, 0.0, sprite.frame_height_ - top);
  if (width <= 0 || height <= 0) return;
  int f = ((frame % sprite.frames_) + sprite.frames_) % sprite.frames_;
  SDL_Rect source{int(f * sprite.frame_width_ + left), int(top), int(std::lround(width)), int(std::lround(height))};
  SDL_FRect dest{float(x), float(y), float(width * xscale), float(height * yscale)};
  count_draw(dest.x, dest.y, dest.w, dest.h);
  SDL_SetTextureBlendMode(texture, sdl_blend(blend_));
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, alpha_byte(alpha));
  SDL_RenderCopyF(sdl(renderer_), texture, &source, &dest);
}

void Graphics::draw_rect(Rect r, Color color, double alpha) {
  if (!rasterize_) return;
  count_draw(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);  // before the colour: it may clear the frame first
  SDL_FRect rect = set_rect_colour(sdl(renderer_), blend_, r, color, alpha);
  SDL_RenderFillRectF(sdl(renderer_), &rect);
}

void Graphics::draw_rect_outline(Rect r, Color color, double alpha) {
  if (!rasterize_) return;
  // Cleared before the colour is set, since the clear sets the renderer's draw colour itself.
  clear_now();
  SDL_FRect rect = set_rect_colour(sdl(renderer_), blend_, r, color, alpha);
  ++counts_.draw_calls;
  // Roughly the outline's length: 100 by 50 counts 300. Unlike in count_draw, parts off the
  // surface count too.
  counts_.pixels_filled += 2 * int64_t(std::lround(std::abs(rect.w) + std::abs(rect.h)));
  SDL_RenderDrawRectF(sdl(renderer_), &rect);
}

void Graphics::draw_rect_gradient(Rect r, Color top, Color bottom, double alpha) {
  if (!rasterize_) return;
  uint8_t a = alpha_byte(alpha);
  SDL_Color ct{top.r, top.g, top.b, a}, cb{bottom.r, bottom.g, bottom.b, a};
  // The colour is blended between the upper and lower corners. With no texture, the texture
  // positions are unused.
  SDL_Vertex v[4] = {
      {SDL_FPoint{float(r.x1), float(r.y1)}, ct, SDL_FPoint{0, 0}},
      {SDL_FPoint{float(r.x2), float(r.y1)}, ct, SDL_FPoint{0, 0}},
      {SDL_FPoint{float(r.x1), float(r.y2)}, cb, SDL_FPoint{0, 0}},
      {SDL_FPoint{float(r.x2), float(r.y2)}, cb, SDL_FPoint{0, 0}},
  };
  int indices[6] = {0, 1, 2, 1, 3, 2};
  count_draw(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
  SDL_SetRenderDrawBlendMode(sdl(renderer_), sdl_blend(blend_));
  SDL_RenderGeometry(sdl(renderer_), nullptr, v, 4, indices, 6);
}

// Works without rasterizing too, so text can be measured when nothing is drawn. A font without
// contents gives the shared empty layout.
const TextLayout& Graphics::layout_text(const Font& font, std::string_view text, double width) {
  static const TextLayout nothing;
  return font.impl_ ? font.impl_->layout(text, width, frame_) : nothing;
}

double Graphics::text_width(const Font& font, std::string_view text) { return layout_text(font, text).width; }

double Graphics::text_height(const Font& font) {
  if (!font.impl_) return 0;
  if (font.impl_->glyph_texture) return font.impl_->glyph_height;
  return font.impl_->ttf ? TTF_FontHeight(font.impl_->ttf) : 0;
}

void Graphics::draw_text(const Font& font, double x, double y, std::string_view text, HAlign h, VAlign v, Color color,
                         double alpha, double scale) {
  if (!font.impl_ || text.empty() || alpha <= 0) return;
  Font::Impl& impl = *font.impl_;
  // Asked for before the check below, so that the digit picture's draw stamp is set even when
  // nothing is rasterized.
  SDL_Texture* glyphs = impl.glyph_texture ? texture_to_draw(*impl.glyph_texture) : nullptr;
  if (!rasterize_) return;
  const TextLayout& layout = layout_text(font, text);
  if (layout.lines.empty()) return;
  // Only the first line of the layout is drawn.
  const std::string& line = layout.lines.front();
  double w = layout.width * scale, ht = text_height(font) * scale;
  // With x at 480 and a width of 200, centred text starts at 380 and right-aligned text at 280.
  double left = h == HAlign::left ? x : h == HAlign::center ? x - w / 2 : x - w;
  double top = v == VAlign::top ? y : v == VAlign::middle ? y - ht / 2 : y - ht;
  if (impl.glyph_texture) {
    SDL_Texture* texture = glyphs;
    if (!texture) return;
    SDL_SetTextureBlendMode(texture, sdl_blend(blend_));
    SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(texture, alpha_byte(alpha));
    for (size_t i = 0; i < line.size(); ++i) {
      auto pos = impl.chars.find(line[i]);
      // An unknown character is left out but keeps its room, as each place is worked out from the
      // index.
      if (pos == std::string::npos || int(pos) >= impl.glyph_frames) continue;
      SDL_Rect source{int(pos) * impl.glyph_width, 0, impl.glyph_width, impl.glyph_height};
      SDL_FRect dest{float(left + i * impl.glyph_width * scale), float(top), float(impl.glyph_width * scale),
                     float(impl.glyph_height * scale)};
      count_draw(dest.x, dest.y, dest.w, dest.h);
      SDL_RenderCopyF(sdl(renderer_), texture, &source, &dest);
    }
    return;
  }
  if (!impl.ttf) return;
  // line lives in the layout cache, while render adds only to the other cache, so the reference
  // stays good.
  const RenderedLine& rendered = impl.render(sdl(renderer_), line, frame_, counts_);
  SDL_Texture* texture = rendered.texture.get();
  if (!texture) return;
  SDL_SetTextureBlendMode(texture, sdl_blend(blend_));
  SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
  SDL_SetTextureAlphaMod(texture, alpha_byte(alpha));
  SDL_FRect dest{float(left), float(top), float(rendered.width * scale), float(rendered.height * scale)};
  count_draw(dest.x, dest.y, dest.w, dest.h);
  SDL_RenderCopyF(sdl(renderer_), texture, nullptr, &dest);
}

// Draws the text at every offset of a square and then once on top: a thickness of 1 makes 9
// outline draws, 2 makes 25. All of them share one cached line, so it is rendered no more than
// once.
void Graphics::draw_text_outline(const Font& font, double x, double y, int thickness, std::string_view text,
                                 Color color, Color outline, HAlign h, VAlign v, double scale, double alpha) {
  for (int dx = -thickness; dx <= thickness; ++dx) {
    for (int dy = -thickness; dy <= thickness; ++dy) {
      draw_text(font, x + dx, y + dy, text, h, v, outline, alpha, scale);
    }
  }
  draw_text(font, x, y, text, h, v, color, alpha, scale);
}

bool Graphics::save_png(const std::string& path) {
  // A clear that no draw has carried out yet would be missing from the pixels read.
  clear_now();
  // With a logical size (a window) the whole output is read; otherwise (the headless
  // host's fixed surface) only the design surface in its top-left corner.
  int logical_w = 0, logical_h = 0;
  SDL_RenderGetLogicalSize(sdl(renderer_), &logical_w, &logical_h);
  int w = width_, h = height_;
  if (logical_w > 0) SDL_GetRendererOutputSize(sdl(renderer_), &w, &h);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return false;
  SDL_Rect viewport;
  SDL_RenderGetViewport(sdl(renderer_), &viewport);
  // Switched off so that the area is counted in the output's own pixels.
  if (logical_w > 0) SDL_RenderSetLogicalSize(sdl(renderer_), 0, 0);
  SDL_RenderSetViewport(sdl(renderer_), nullptr);
  SDL_Rect area{0, 0, w, h};
  // The file is written only when the pixels could be read. Either way the renderer's state is put
  // back below.
  bool ok =
      SDL_RenderReadPixels(sdl(renderer_), &area, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) == 0 &&
      IMG_SavePNG(surface, path.c_str()) == 0;
  if (logical_w > 0) {
    // Setting the logical size works out the viewport again, so the saved one is put back only in
    // the other case.
    SDL_RenderSetLogicalSize(sdl(renderer_), logical_w, logical_h);
  } else {
    SDL_RenderSetViewport(sdl(renderer_), &viewport);
  }
  if (!ok) log_line("graphics: cannot write " + path + ": " + SDL_GetError());
  SDL_FreeSurface(surface);
  return ok;
}

}  // namespace engine
