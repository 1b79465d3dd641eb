/*
 * Builds the list of noteskins and points the play-time slots at the pictures of one of them. The
 * built-in skin goes in first, because each folder skin borrows from it where it lacks a usable
 * picture. The slots hold plain pointers into the listed skins or the engine's sprites, so they
 * must be chosen again after every load.
 */
#include "library/noteskins.hpp"

#include "chart/song_header.hpp"
#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "library/song_library.hpp"

namespace library {
namespace {

engine::Sprite load_picture(engine::Graphics& graphics, const std::string& path, int role) {
  if (role == game::noteskin_base) {
    engine::Sprite base = graphics.load_sprite(path, 2, 0, 0);
    base.center_origin();
    return base;
  }
  // The height of the origin depends on the kind of picture: 26 for a tap, 0 for a body, so that
  // it extends down from its top edge, and 29 for a bottom.
  const double origin_y = role < game::noteskin_first_body ? 26 : role < game::noteskin_first_bottom ? 0 : 29;
  return graphics.load_sprite(path, 6, 26, origin_y);
}

}  // namespace

int load_all_noteskins(game::Game& game) {
  engine::Engine& engine = game.engine;
  game::Noteskins& noteskins = game.noteskins;
  // Clearing frees the sprites the folder skins own, so the slots that may point at them are
  // emptied as well.
  noteskins.skins.clear();
  noteskins.receptor_row = nullptr;
  noteskins.note_tap.fill(nullptr);
  noteskins.note_body.fill(nullptr);
  noteskins.note_bottom.fill(nullptr);

  auto builtin = std::make_unique<game::Noteskin>();
  builtin->name = "builtin";
  for (size_t i = 0; i < builtin_noteskin_roles.size(); ++i)
    builtin->pictures[i] = &engine.sprite(builtin_noteskin_roles[i]);
  noteskins.skins.push_back(std::move(builtin));

  const std::string folder = game.paths.game_folder() + "/noteskins";
  for (const std::string& name : find_folders(folder)) {
    // Held by pointer because pictures refers to sprites inside the skin itself: their addresses
    // must stay the same when the list grows.
    auto skin = std::make_unique<game::Noteskin>();
    skin->name = name;
    for (size_t i = 0; i < game::noteskin_files.size(); ++i) {
      const std::string path = folder + "/" + name + "/" + std::string(game::noteskin_files[i]);
      if (engine::file_exists(path)) {
        skin->files[i] = path;
        skin->own[i] = load_picture(engine.graphics(), path, static_cast<int>(i));
      } else {
        engine.dialogs().show_message("File " + std::string(game::noteskin_files[i]) + " not found for noteskin " +
                                      name);
      }
      // A role without a usable picture of its own is drawn with the built-in one.
      skin->pictures[i] = skin->own[i].valid() ? &skin->own[i] : noteskins.skins[0]->pictures[i];
    }
    noteskins.skins.push_back(std::move(skin));
  }
  // The built-in skin is not counted: two folders make three entries and return 2.
  return static_cast<int>(noteskins.skins.size()) - 1;
}

void choose_noteskin(game::Game& game, std::string_view mode) {
  game::Noteskins& noteskins = game.noteskins;
  if (noteskins.skins.empty()) load_all_noteskins(game);
  // A negative option means the built-in skin, and so does a number past the end, such as 3 with
  // three skins; the stored option is left as it is.
  size_t chosen = static_cast<size_t>(std::max(0, game.options.noteskin));
  if (chosen >= noteskins.skins.size()) {
    engine::log_line("library: there is no noteskin " + std::to_string(chosen) + "; the built-in one is used");
    chosen = 0;
  }
  const game::Noteskin& skin = *noteskins.skins[chosen];
  noteskins.receptor_row = skin.pictures[game::noteskin_base];
  for (int panel = 0; panel < 5; ++panel) {
    noteskins.note_tap[panel] = skin.pictures[game::noteskin_first_tap + panel];
    noteskins.note_body[panel] = skin.pictures[game::noteskin_first_body + panel];
    noteskins.note_bottom[panel] = skin.pictures[game::noteskin_first_bottom + panel];
  }
  const bool double_play = mode == chart::steps_type_double;
  // In double play panel 7 gets the pictures of panel 2; in other modes these slots are null.
  for (int panel = 5; panel < 10; ++panel) {
    noteskins.note_tap[panel] = double_play ? noteskins.note_tap[panel - 5] : nullptr;
    noteskins.note_body[panel] = double_play ? noteskins.note_body[panel - 5] : nullptr;
    noteskins.note_bottom[panel] = double_play ? noteskins.note_bottom[panel - 5] : nullptr;
  }
}

}  // namespace library
