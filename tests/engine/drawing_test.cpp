// Drawing on the headless host's software renderer, read back through a saved PNG.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine.hpp"
#include "engine/headless/headless_host.hpp"

namespace {

struct Pixel {
  int r, g, b;
};

Pixel pixel_at(SDL_Surface* s, int x, int y) {
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB888, 0);
  Uint32 value = static_cast<Uint32*>(rgb->pixels)[y * (rgb->pitch / 4) + x];
  Uint8 r, g, b;
  SDL_GetRGB(value, rgb->format, &r, &g, &b);
  SDL_FreeSurface(rgb);
  return {r, g, b};
}

TEST(Drawing, GradientRectAndFadeReachTheSavedPicture) {
  struct Painter : engine::Object {
    void draw(engine::Graphics& g) override {
      g.draw_rect_gradient(engine::Rect{0, 0, 100, 100}, engine::Color{255, 0, 0}, engine::Color{0, 0, 255});
      g.draw_rect(engine::Rect{200, 0, 300, 100}, engine::Color{0, 255, 0}, 0.5);
    }
  };
  engine::HeadlessHost host;
  engine::Engine e(host, PELLOMIRA_ASSETS_DIR);
  e.register_screen("one", 960, 540, [](engine::Screen& s) { s.create<Painter>(); });
  e.start("one");
  // A name of this process's own: other builds may run this test at the same moment.
  auto path =
      std::filesystem::temp_directory_path() / ("pellomira_drawing_test-" + std::to_string(::getpid()) + ".png");
  e.capture_next_frame(path.string());
  e.run_frame();
  ASSERT_TRUE(std::filesystem::exists(path));
  SDL_Surface* picture = IMG_Load(path.string().c_str());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->w, 960);
  EXPECT_EQ(picture->h, 540);
  Pixel top = pixel_at(picture, 50, 2), bottom = pixel_at(picture, 50, 97), half = pixel_at(picture, 250, 50);
  EXPECT_GT(top.r, 240);
  EXPECT_LT(top.b, 15);
  EXPECT_GT(bottom.b, 240);
  EXPECT_LT(bottom.r, 15);
  EXPECT_NEAR(half.g, 128, 3) << "half-transparent green over black";
  SDL_FreeSurface(picture);
  std::filesystem::remove(path);
}

TEST(Drawing, VerticalFadeIsLinearBetweenItsTwoLines) {
  engine::VerticalFade vanish{270, 350};
  EXPECT_DOUBLE_EQ(vanish.alpha_at(200), 0);
  EXPECT_DOUBLE_EQ(vanish.alpha_at(310), 0.5);
  EXPECT_DOUBLE_EQ(vanish.alpha_at(400), 1);
  engine::VerticalFade appear{350, 270};
  EXPECT_DOUBLE_EQ(appear.alpha_at(200), 1);
  EXPECT_DOUBLE_EQ(appear.alpha_at(330), 0.25);
}

}  // namespace

// Texts are laid out once per font, text and width: no line wider than its width, every
// word kept in order, a word too wide for a line broken, and no line wider than any
// screen, however long the text.
TEST(Drawing, TextIsLaidOutInLinesThatFit) {
  engine::HeadlessHost host;
  engine::Engine e(host, PELLOMIRA_ASSETS_DIR);
  engine::Graphics& g = e.graphics();
  const engine::Font& font = e.font("font_text");
  const std::string words = "Season two starts on Friday, with seven new songs and a ranking of its own.";
  const engine::TextLayout& wrapped = g.layout_text(font, words, 200);
  ASSERT_GT(wrapped.lines.size(), 2u);
  std::string joined;
  for (const std::string& line : wrapped.lines) {
    EXPECT_LE(g.text_width(font, line), 200) << line;
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, words);
  EXPECT_EQ(&g.layout_text(font, words, 200), &wrapped) << "laid out again";

  const std::string word(300, 'W');
  const engine::TextLayout& broken = g.layout_text(font, "a " + word + " b", 200);
  std::string pieces;
  for (const std::string& line : broken.lines) {
    EXPECT_LE(g.text_width(font, line), 200) << line;
    pieces += line;
  }
  EXPECT_EQ(pieces, "a" + word + " b");  // the word's last piece shares its line with "b"

  const std::string endless(400'000, 'W');
  const engine::TextLayout& one_line = g.layout_text(font, endless);
  ASSERT_EQ(one_line.lines.size(), 1u);
  EXPECT_LE(one_line.width, 4096);
  EXPECT_GT(one_line.width, 960);
  EXPECT_TRUE(endless.starts_with(one_line.lines.front()));
}

namespace {

// Draws the named pictures, full screen, every frame.
struct PictureWall : engine::Object {
  std::vector<std::string> roles;
  explicit PictureWall(std::vector<std::string> r) : roles(std::move(r)) {}
  void draw(engine::Graphics& g) override {
    for (const std::string& role : roles) g.draw_sprite(engine().sprite(role), 0, 0, 0);
  }
};

class Frames {
 public:
  explicit Frames(engine::Engine& e) : engine_(e) {}
  ~Frames() { std::filesystem::remove(path_); }
  // Runs a frame and gives its picture.
  SDL_Surface* picture() {
    engine_.capture_next_frame(path_.string());
    engine_.run_frame();
    SDL_FreeSurface(last_);
    last_ = IMG_Load(path_.string().c_str());
    return last_;
  }

 private:
  engine::Engine& engine_;
  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() / ("pellomira_frames_test-" + std::to_string(::getpid()) + ".png");
  SDL_Surface* last_ = nullptr;
};

constexpr std::size_t full_screen_bytes = 960 * 540 * 4;

}  // namespace

// A screen's large pictures are let go of once the next screen has drawn its first frame
// without them, and read again from their files when a screen draws them again; small
// pictures stay.
TEST(Drawing, AScreensLargePicturesAreLetGoOfAfterItAndReadAgainWhenDrawn) {
  engine::HeadlessHost host;
  engine::Engine e(host, PELLOMIRA_ASSETS_DIR);
  e.register_screen("hexagons", 960, 540, [](engine::Screen& s) {
    s.create<PictureWall>(std::vector<std::string>{"bg_hexagons", "menu_credits_button"});
  });
  e.register_screen("backdrop", 960, 540,
                    [](engine::Screen& s) { s.create<PictureWall>(std::vector<std::string>{"results_backdrop"}); });
  Frames frames(e);
  e.start("hexagons");
  SDL_Surface* hexagons = frames.picture();
  ASSERT_NE(hexagons, nullptr);
  const Pixel shown = pixel_at(hexagons, 480, 300);
  EXPECT_EQ(e.graphics().held_picture_bytes(), full_screen_bytes) << "the credits button is small";

  e.goto_screen("backdrop");
  e.run_frame();
  e.run_frame();
  EXPECT_EQ(e.graphics().held_picture_bytes(), full_screen_bytes) << "the backdrop alone";

  e.goto_screen("hexagons");
  e.run_frame();
  SDL_Surface* again = frames.picture();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(e.graphics().counts().texture_uploads, 1) << "the hexagons read again, the button kept";
  const Pixel redrawn = pixel_at(again, 480, 300);
  EXPECT_EQ(std::tie(redrawn.r, redrawn.g, redrawn.b), std::tie(shown.r, shown.g, shown.b));
}

// The frame is cleared unless an opaque picture covers it, and a glow drawn at an opacity
// over a background looks as the background layered with the glow drawn at that opacity.
TEST(Drawing, TheClearIsLeftOutOnlyUnderACoverAndALayeredGlowLooksAsTheGlowDrawnOverItsBackground) {
  struct Glow : engine::Object {
    int frame = 0;
    void draw(engine::Graphics& g) override {
      engine::Engine& e = engine();
      ++frame;
      if (frame == 1) {
        g.draw_rect(engine::Rect{0, 0, 960, 540}, engine::Color{255, 0, 0});
      } else if (frame == 2) {
        g.draw_rect(engine::Rect{400, 200, 500, 300}, engine::Color{0, 0, 255});
        // Its top row is the picture's transparent colour (it has no alpha channel).
        g.draw_rect(engine::Rect{0, 500, 960, 540}, engine::Color{255, 0, 0});
        g.draw_sprite(e.sprite("select_bottom_bar"), 0, 480, 514);
      } else {
        g.draw_sprite(e.sprite("bg_hexagons"), 0, 480, 270);
        if (frame == 3) g.draw_sprite(e.sprite("bg_hexagons_glow"), 0, 480, 270, {.alpha = 0.4});
        if (frame == 4) g.draw_sprite(e.layered_sprite("bg_hexagons", "bg_hexagons_glow"), 0, 480, 270, {.alpha = 0.4});
      }
    }
  };
  engine::HeadlessHost host;
  engine::Engine e(host, PELLOMIRA_ASSETS_DIR);
  e.register_screen("glow", 960, 540, [](engine::Screen& s) { s.create<Glow>(); });
  e.start("glow");
  Frames frames(e);
  ASSERT_NE(frames.picture(), nullptr);
  SDL_Surface* small = frames.picture();
  const Pixel corner = pixel_at(small, 10, 10), through = pixel_at(small, 10, 500);
  EXPECT_EQ(std::tie(corner.r, corner.g, corner.b), std::make_tuple(0, 0, 0)) << "the red of the last frame cleared";
  EXPECT_EQ(std::tie(through.r, through.g, through.b), std::make_tuple(255, 0, 0)) << "seen through the bar's top row";
  EXPECT_EQ(e.graphics().counts().pixels_filled, 960 * 540 + 100 * 100 + 2 * 960 * 40 - 960 * 12);

  SDL_Surface* glow = SDL_DuplicateSurface(frames.picture());
  SDL_Surface* layered = frames.picture();
  ASSERT_NE(layered, nullptr);
  EXPECT_EQ(e.graphics().counts().pixels_filled, 2 * 960 * 540) << "no clear under the opaque background";
  int largest = 0;
  for (int y = 3; y < 540; y += 17) {
    for (int x = 5; x < 960; x += 23) {
      const Pixel a = pixel_at(glow, x, y), b = pixel_at(layered, x, y);
      largest = std::max({largest, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    }
  }
  EXPECT_LE(largest, 2) << "the largest difference of a colour";
  SDL_FreeSurface(glow);
}

// A picture larger than the size it is shown at is read at that size; a smaller one as it is.
TEST(Drawing, APictureLargerThanItIsShownIsReadAtTheSizeShown) {
  engine::HeadlessHost host;
  engine::Engine e(host, PELLOMIRA_ASSETS_DIR);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("pellomira_within_test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (const auto& [width, height, shown_width, shown_height] :
       {std::tuple{1000, 600, 250, 250}, std::tuple{100, 80, 100, 80}}) {
    SCOPED_TRACE(width);
    SDL_Surface* made = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(made, nullptr, SDL_MapRGB(made->format, 200, 40, 40));
    const std::string path = (folder / (std::to_string(width) + ".png")).string();
    ASSERT_EQ(IMG_SavePNG(made, path.c_str()), 0);
    SDL_FreeSurface(made);
    const engine::Sprite picture = e.graphics().load_picture_within(path, 250, 250);
    ASSERT_TRUE(picture.valid());
    EXPECT_EQ(picture.frame_width(), shown_width);
    EXPECT_EQ(picture.frame_height(), shown_height);
    EXPECT_EQ(picture.origin_x(), shown_width / 2.0);
  }
  std::filesystem::remove_all(folder);
}
