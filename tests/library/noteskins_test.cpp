// game::Noteskins: the built-in one as number 0, the player's folders numbered in name order,
// a message for every missing file, and the pictures play draws with.
#include <gtest/gtest.h>

#include "library/noteskins.hpp"
#include "library_fixture.hpp"

namespace {

using library_testing::LibraryFixture;

// Copies the built-in pictures under their own names into a folder of the player's, without the
// files in leave_out, so each gap is one the test chose.
void make_noteskin(LibraryFixture& f, const std::string& name, const std::vector<std::string>& leave_out = {}) {
  for (std::string_view file : game::noteskin_files) {
    if (std::find(leave_out.begin(), leave_out.end(), file) != leave_out.end()) continue;
    library_testing::write(f.sd("Pellomira/noteskins/" + name + "/" + std::string(file)),
                           library_testing::some_png(("noteskins/builtin/" + std::string(file)).c_str()));
  }
}

TEST(Noteskins, FoldersAreNumberedFromOneInNameOrderAndMissingFilesAreReported) {
  LibraryFixture f;
  // The folders are made against their name order, so the numbers below cannot come from the order
  // of creation.
  make_noteskin(f, "zeta");
  make_noteskin(f, "Alpha", {"center_body.png", "base.png"});
  library_testing::write(f.sd("Pellomira/noteskins/readme.txt"), "not a noteskin");

  // The result counts the player's folders only. The list has one more, the built-in noteskin at
  // 0, and the loose readme.txt adds nothing to either.
  EXPECT_EQ(library::load_all_noteskins(f.game), 2);
  const auto& skins = f.game.noteskins.skins;
  ASSERT_EQ(skins.size(), 3u);
  EXPECT_EQ(skins[1]->name, "Alpha");
  EXPECT_EQ(skins[2]->name, "zeta");
  // One message for each missing file, with base.png first although leave_out names it second.
  EXPECT_EQ(f.engine.dialogs().history(),
            (std::vector<std::string>{"File base.png not found for noteskin Alpha",
                                      "File center_body.png not found for noteskin Alpha"}));
  // The gap is filled from the built-in noteskin; the rest are the folder's own pictures.
  EXPECT_EQ(skins[1]->pictures[game::noteskin_base], &f.engine.sprite("noteskin_receptors"));
  // An empty file name goes with a picture borrowed from the built-in noteskin.
  EXPECT_TRUE(skins[1]->files[game::noteskin_base].empty());
  EXPECT_EQ(skins[1]->pictures[game::noteskin_up_left], &skins[1]->own[game::noteskin_up_left]);
  // The preview of a noteskin is its up-left picture, for the built-in one as for a folder's.
  EXPECT_EQ(f.game.noteskins.preview(0), &f.engine.sprite("noteskin_up_left"));
  EXPECT_EQ(f.game.noteskins.preview(2), &skins[2]->own[game::noteskin_up_left]);

  // Frames and origins as play expects them.
  const engine::Sprite& base = skins[2]->own[game::noteskin_base];
  // The row of receptors has two frames and is held by the middle of its width. Dividing by 2.0
  // keeps the half if the width is odd.
  EXPECT_EQ(base.frames(), 2);
  EXPECT_EQ(base.origin_x(), base.frame_width() / 2.0);
  const engine::Sprite& bottom = skins[2]->own[game::noteskin_first_bottom];
  EXPECT_EQ(bottom.frames(), 6);
  EXPECT_EQ(bottom.origin_x(), 26);
  EXPECT_EQ(bottom.origin_y(), 29);
  // The body's origin lies on its top edge, unlike that of the bottom piece, which is 29 down.
  EXPECT_EQ(skins[2]->own[game::noteskin_first_body].origin_y(), 0);
}

TEST(Noteskins, PlayDrawsTheChosenNoteskinAndDoublePlayRepeatsThePad) {
  LibraryFixture f;
  make_noteskin(f, "custom");
  library::load_all_noteskins(f.game);
  // A reference, so the checks after each choice see the slots as that choice left them.
  const auto& slots = f.game.noteskins;

  f.game.options.noteskin = 0;
  library::choose_noteskin(f.game, "pump-single");
  EXPECT_EQ(slots.receptor_row, &f.engine.sprite("noteskin_receptors"));
  // Slots 0 to 4 run from down-left to down-right. Single play has only these five, so slot 5
  // holds no picture.
  EXPECT_EQ(slots.note_tap[0], &f.engine.sprite("noteskin_down_left"));
  EXPECT_EQ(slots.note_bottom[4], &f.engine.sprite("noteskin_down_right_bottom"));
  EXPECT_EQ(slots.note_tap[5], nullptr);

  // The same game now goes from single to double and to another noteskin, so the slots filled
  // before must be replaced and the empty ones filled.
  f.game.options.noteskin = 1;
  library::choose_noteskin(f.game, "pump-double");
  const game::Noteskin& custom = *slots.skins[1];
  EXPECT_EQ(slots.receptor_row, &custom.own[game::noteskin_base]);
  // The pictures of the five panels are numbered in a row from the first one of their kind. The
  // second pad uses the same sprites five slots on: slot 7 has the picture of slot 2.
  for (int panel = 0; panel < 5; ++panel) {
    EXPECT_EQ(slots.note_tap[panel], &custom.own[game::noteskin_first_tap + panel]);
    EXPECT_EQ(slots.note_body[panel], &custom.own[game::noteskin_first_body + panel]);
    EXPECT_EQ(slots.note_tap[panel + 5], slots.note_tap[panel]);
    EXPECT_EQ(slots.note_body[panel + 5], slots.note_body[panel]);
    EXPECT_EQ(slots.note_bottom[panel + 5], slots.note_bottom[panel]);
  }
}

}  // namespace
