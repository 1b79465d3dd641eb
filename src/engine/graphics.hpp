#pragma once
// Drawing on the design surface: sprites (frames side by side, an origin), text from TTF
// fonts and from digit pictures, rectangles, and the vertical two-point fade.
// Game code sees only these types; SDL stays inside the engine.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types.hpp"

struct SDL_Surface;
struct SDL_Texture;

namespace engine {

class Graphics;

// A picture split into equal frames laid side by side, with the point that lands on the
// drawing position.
class Sprite {
 public:
  Sprite();
  ~Sprite();
  Sprite(Sprite&&) noexcept;
  Sprite& operator=(Sprite&&) noexcept;
  Sprite(const Sprite&) = delete;
  Sprite& operator=(const Sprite&) = delete;

  bool valid() const;
  int frames() const { return frames_; }
  int frame_width() const { return frame_width_; }
  int frame_height() const { return frame_height_; }
  double origin_x() const { return origin_x_; }
  double origin_y() const { return origin_y_; }
  void set_origin(double x, double y) {
    origin_x_ = x;
    origin_y_ = y;
  }
  void center_origin() { set_origin(frame_width_ / 2.0, frame_height_ / 2.0); }

 private:
  friend class Graphics;

 public:
  struct Texture;  // the engine's own: an SDL texture

 private:
  std::shared_ptr<Texture> texture_;
  int frames_ = 0, frame_width_ = 0, frame_height_ = 0;
  double origin_x_ = 0, origin_y_ = 0;
};

// A picture being read beside the frames (Graphics::read_beside_frames).
class PictureReading {
 public:
  PictureReading() = default;
  ~PictureReading();
  PictureReading(PictureReading&&) noexcept;
  PictureReading& operator=(PictureReading&&) noexcept;
  PictureReading(const PictureReading&) = delete;
  PictureReading& operator=(const PictureReading&) = delete;
  bool under_way() const { return ticket_ != 0 || read_; }

 private:
  friend class Graphics;
  std::string path_;
  int ticket_ = 0;                // the page's decoding, in the browser
  std::unique_ptr<Sprite> read_;  // read at once, elsewhere
};

// A text laid out for drawing in a font: its lines, none wider than the width it was laid
// out for.
struct TextLayout {
  std::vector<std::string> lines;
  double width = 0;  // of the widest line
};

enum class HAlign { left, center, right };
enum class VAlign { top, middle, bottom };

class Font {
 public:
  Font();
  ~Font();
  Font(Font&&) noexcept;
  Font& operator=(Font&&) noexcept;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  bool valid() const;

 private:
  friend class Graphics;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct DrawParams {
  double xscale = 1, yscale = 1;
  double angle = 0;  // degrees, counterclockwise
  Color color = white;
  double alpha = 1;
  bool mirror = false;  // horizontal mirror on top of xscale
};

// The vertical two-point fade: fully transparent at y_transparent, fully opaque at
// y_opaque, linear in between, constant beyond (both in design-surface units).
struct VerticalFade {
  double y_transparent = 0;
  double y_opaque = 0;
  double alpha_at(double y) const;
};

enum class Blend { normal, additive };

// What the frames drew since begin_frame: the drawing calls, the pixels they covered on the
// surface (a full screen is 960 x 540) and the textures made from pictures and texts.
struct DrawCounts {
  int64_t draw_calls = 0;
  int64_t pixels_filled = 0;
  int64_t texture_uploads = 0;
};

// A picture kept for good (its owner drops it), or let go of while nobody draws it and read
// from its file again when it is next drawn (the game's own pictures).
enum class Keeping { for_good, while_drawn };

class Graphics {
 public:
  // `renderer` is an SDL_Renderer*; the host owns it.
  explicit Graphics(void* renderer);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  // Loading. Empty sprite/font with a log line when the file cannot be read.
  Sprite load_sprite(const std::string& path, int frames, double origin_x, double origin_y,
                     Keeping keeping = Keeping::for_good);
  // A picture of one frame, centred, no larger than width x height: a larger one is scaled
  // down to that size as it is read, as drawing it stretched there would show it, so that it
  // holds and draws no more pixels than are seen.
  Sprite load_picture_within(const std::string& path, int width, int height);
  // Starts reading a picture of one frame (its origin at the top-left corner) beside the
  // frames: in the browser the page decodes its file off the frame thread, so that no frame
  // waits for a large picture; elsewhere it is read here, at once.
  PictureReading read_beside_frames(const std::string& path);
  // The picture once it is read (an empty sprite, with a log line, when it cannot be), which
  // ends the reading; nothing while it is under way.
  std::optional<Sprite> take_read_picture(PictureReading& reading);
  Font load_font(const std::string& path, int size);
  Font make_digit_font(const Sprite& glyphs, std::string_view chars);
  // One opaque picture of `under`'s first frame with `over`'s first frame drawn on it at full
  // opacity (same size and origin), kept for good. Drawing it at opacity a over `under` looks
  // as `over` drawn at a over `under` does, and costs a plain blend of an opaque picture.
  Sprite layered_sprite(const Sprite& under, const Sprite& over);

  int width() const { return width_; }
  int height() const { return height_; }
  void set_surface_size(int width, int height);  // the design surface of the current screen

  // Off: drawing calls do nothing (the headless host draws only the frames it keeps;
  // rasterising every frame in software would make long headless runs crawl).
  void set_rasterize(bool on) { rasterize_ = on; }
  bool rasterize() const { return rasterize_; }

  // Each frame begins its counts afresh; drawing marks what it draws with the frame.
  void begin_frame();
  uint64_t frame() const { return frame_; }
  const DrawCounts& counts() const { return counts_; }
  // Lets go of the textures of the pictures kept while drawn that were not drawn in `frame`
  // or later, and of the texts a font laid out and rendered that were not drawn since.
  void release_pictures_not_drawn_since(uint64_t frame);
  void release_text_not_drawn_since(const Font& font, uint64_t frame);
  // Reads the sprite's picture again now if it was let go of, so that a coming frame draws it
  // without waiting for it (nothing while the frames are not rasterised).
  void make_ready(const Sprite& sprite);
  // The bytes of the pictures kept while drawn that are loaded now.
  std::size_t held_picture_bytes() const;

  // The clear is done by the first drawing of the frame, or left out when that drawing is an
  // opaque picture covering the whole surface.
  void clear(Color color);
  void set_blend(Blend blend) { blend_ = blend; }
  Blend blend() const { return blend_; }

  void draw_sprite(const Sprite& sprite, int frame, double x, double y, const DrawParams& p = {});
  void draw_sprite_stretched(const Sprite& sprite, int frame, double x, double y, double width, double height,
                             Color color = white, double alpha = 1);
  // Sprite scaled and positioned as draw_sprite, faded along the screen's y axis.
  void draw_sprite_faded(const Sprite& sprite, int frame, double x, double y, const DrawParams& p,
                         const VerticalFade& fade);
  // Stretched part: the frame's top `source_height` pixels drawn over width x height.
  void draw_sprite_part_stretched(const Sprite& sprite, int frame, double source_top, double source_height, double x,
                                  double y, double width, double height, double alpha, const VerticalFade* fade);

  // The part of a frame from (left, top), width x height in the picture's pixels, with its
  // top-left corner at (x, y), scaled.
  void draw_sprite_part(const Sprite& sprite, int frame, double left, double top, double width, double height, double x,
                        double y, double xscale = 1, double yscale = 1, double alpha = 1);

  void draw_rect(Rect r, Color color, double alpha = 1);
  void draw_rect_gradient(Rect r, Color top, Color bottom, double alpha = 1);
  void draw_rect_outline(Rect r, Color color, double alpha = 1);

  void draw_text(const Font& font, double x, double y, std::string_view text, HAlign h = HAlign::left,
                 VAlign v = VAlign::top, Color color = white, double alpha = 1, double scale = 1);
  // Text in the outline colour at every whole offset of the square of the given thickness,
  // then once in the text colour.
  void draw_text_outline(const Font& font, double x, double y, int thickness, std::string_view text, Color color,
                         Color outline, HAlign h = HAlign::left, VAlign v = VAlign::top, double scale = 1,
                         double alpha = 1);
  // The text in lines no wider than `width`: words move to the next line whole, a word
  // wider than a line is broken. With no width, one line. Either way a line is cut where
  // it grows far wider than the surface, and a text after its first 64 KB. Each font keeps
  // what it laid out and rendered, the least recently drawn dropped first, so a text is
  // laid out once while it is drawn unchanged. The reference holds until the next layout.
  const TextLayout& layout_text(const Font& font, std::string_view text, double width = 0);
  // Of the text as draw_text draws it: one line.
  double text_width(const Font& font, std::string_view text);
  double text_height(const Font& font);

  // Picture of the last frame drawn (the whole surface) as a PNG file.
  bool save_png(const std::string& path);
  // Ends the frame's drawing: a clear not done yet is done.
  void finish_frame() { clear_now(); }
  void* renderer() const { return renderer_; }

 private:
  // A picture larger than most_width x most_height (when given) is scaled down to that size.
  bool upload_picture(Sprite::Texture& texture, const std::string& path, int most_width = 0, int most_height = 0);
  // The texture of a picture read from `path`; false (with a log line) when there is none.
  bool make_texture(Sprite::Texture& texture, SDL_Surface* surface, const std::string& path);
  Sprite sprite_of(std::shared_ptr<Sprite::Texture> texture, int frames, double origin_x, double origin_y);
  // The sprite's texture, read again if it was let go of, marked as drawn in this frame;
  // none when the frame is not rasterised.
  SDL_Texture* texture_to_draw(Sprite::Texture& texture);
  SDL_Texture* texture_ready(Sprite::Texture& texture);  // read again if it was let go of
  void count_draw(double x, double y, double width, double height);
  void clear_now();

  void* renderer_;
  int width_ = 960, height_ = 540;
  uint64_t frame_ = 0;
  std::optional<Color> clear_pending_;
  DrawCounts counts_;
  std::vector<std::weak_ptr<Sprite::Texture>> released_when_unused_;
  Blend blend_ = Blend::normal;
  bool rasterize_ = true;
};

}  // namespace engine
