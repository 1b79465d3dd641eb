/*
 * Takes the first .png of a channel folder, has its path checked against the channels folder and a
 * file size limit, and only then loads it within fixed picture bounds.
 */
#include "library/channel_pictures.hpp"

#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "library/song_files.hpp"

namespace library {
engine::Sprite channel_picture(game::Game& game, const std::string& channel_folder) {
  engine::Engine& engine = game.engine;
  if (auto png = first_with_extension(channel_folder, ".png")) {
    const std::string path = channel_folder + "/" + *png;
    if (auto checked = check_song_media(path, game.paths.channels_folder(), picture_file_limit); !checked) {
      engine::log_line("library: the channel picture " + path + " " + checked.reason() + "; the built-in one is shown");
    } else if (engine::Sprite own = engine.graphics().load_picture_within(path, game::channel_picture_size,
                                                                            game::channel_picture_size);
               own.valid()) {
      return own;
    }
  }
  // Reached with no .png, a refused one or one that gave no valid sprite; only the refusal is
  // logged here.
  return engine::Sprite();
}

}  // namespace library
