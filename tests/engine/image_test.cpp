/*
 * Scales a picture down to a JPEG in a fresh temporary folder while a hook watches the rename,
 * then reads the copy back to check its size.
 */
#include "engine/image.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/files.hpp"

TEST(ResizeImage, TheCopyIsFlushedAndRenamedLikeEveryFileTheGameWrites) {
  char pattern[] = "/tmp/pellomira-image-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  const std::string source = std::string(PELLOMIRA_ASSETS_DIR) + "/pictures/account/ranking_table.png";
  const std::string banner = folder + "/banner.jpg";
  std::vector<std::string> renamed;
  // Runs once the temporary file has its contents and before it takes the target's name; returning
  // true lets the rename go on.
  engine::fault_injection::set_before_rename_hook([&](const std::string& temporary, const std::string& target) {
    EXPECT_GT(engine::file_size(temporary).value_or(0), 0);
    renamed.push_back(target);
    return true;
  });
  const bool made = engine::resize_image_to_jpeg(source, 345, 195, banner);
  // The hook refers to locals of this test, so it is cleared before an ASSERT can return.
  engine::fault_injection::set_before_rename_hook({});

  ASSERT_TRUE(made);
  EXPECT_EQ(renamed, std::vector<std::string>{banner});
  SDL_Surface* copy = IMG_Load(banner.c_str());
  ASSERT_NE(copy, nullptr) << IMG_GetError();
  EXPECT_EQ(copy->w, 345);
  EXPECT_EQ(copy->h, 195);
  SDL_FreeSurface(copy);
  // A temporary file left behind would show up here.
  EXPECT_EQ(engine::list_directory(folder, engine::Entries::files), std::vector<std::string>{"banner.jpg"});
  engine::delete_tree(folder);
}
