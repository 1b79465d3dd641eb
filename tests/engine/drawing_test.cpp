// Drawing on the headless host's software renderer, read back through a saved PNG.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>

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
