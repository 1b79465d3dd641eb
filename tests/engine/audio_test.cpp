#include "engine/audio.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/files.hpp"

namespace {

// Runs frames until the player's decode has ended one way or the other.
void wait_for_decode(engine::Audio& audio, engine::StreamPlayer& player) {
  for (int frame = 0; frame < 2000 && !player.failed() && player.duration_ms() == 0; ++frame) {
    // Another error on the frame thread meanwhile, as a picture that fails to load sets.
    SDL_SetError("Unsupported image format");
    audio.update(1.0 / 60.0);
    ::usleep(1000);
  }
}

}  // namespace

TEST(StreamPlayer, ADecodeFailureTellsItsOwnReason) {
  engine::Audio audio(true);
  ASSERT_TRUE(audio.available());
  char folder_pattern[] = "/tmp/pellomira-audio-XXXXXX";
  const std::string folder = ::mkdtemp(folder_pattern);
  ASSERT_TRUE(engine::write_file_atomic(folder + "/noise.ogg", std::string(5000, 'z')));
  struct Case {
    std::string file, reason;
  } cases[] = {
      {folder + "/missing.ogg", "the file cannot be opened: No such file or directory"},
      {folder, "not a regular file"},
      {folder + "/noise.ogg", ""},  // the decoder's own words, whatever they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    engine::StreamPlayer& player = audio.song();
    player.prepare(c.file);
    wait_for_decode(audio, player);
    ASSERT_TRUE(player.failed());
    if (!c.reason.empty()) {
      EXPECT_EQ(player.failure_reason(), c.reason);
    }
    EXPECT_FALSE(player.failure_reason().empty());
    EXPECT_EQ(player.failure_reason().find("image"), std::string::npos) << player.failure_reason();
  }
  engine::delete_tree(folder);
}

TEST(StreamPlayer, AStartPastTheEndOfTheSoundPlaysNothing) {
  engine::Audio audio(true);
  ASSERT_TRUE(audio.available());
  engine::StreamPlayer& player = audio.preview();
  player.prepare(std::string(PELLOMIRA_ASSETS_DIR) + "/sounds/confirmation.wav");
  wait_for_decode(audio, player);
  ASSERT_GT(player.duration_ms(), 0) << player.failure_reason();
  // Positions as a damaged song cache or chart may name them.
  for (const double start_ms : {player.duration_ms(), 1e20, 1e300}) {
    SCOPED_TRACE(start_ms);
    player.play(start_ms);
    audio.update(1.0 / 60.0);
    EXPECT_FALSE(player.is_playing());
  }
  player.play(0);
  EXPECT_TRUE(player.is_playing());
}

// At a screen's end the players it stopped give their decoded sound back; a player prepared
// and not played yet (the song while its chart loads) keeps it, and a stopped file played
// again is decoded again.
TEST(StreamPlayer, AStoppedPlayerGivesItsSoundBackAndAPreparedOneKeepsIt) {
  engine::Audio audio(true);
  ASSERT_TRUE(audio.available());
  const std::string sound = std::string(PELLOMIRA_ASSETS_DIR) + "/sounds/confirmation.wav";
  engine::StreamPlayer& song = audio.song();
  engine::StreamPlayer& preview = audio.preview();
  song.prepare(sound);
  preview.play_file(sound, 0);
  wait_for_decode(audio, song);
  wait_for_decode(audio, preview);
  ASSERT_GT(preview.duration_ms(), 0) << preview.failure_reason();
  preview.stop();
  audio.release_stopped_players();
  EXPECT_EQ(preview.duration_ms(), 0);
  EXPECT_GT(song.duration_ms(), 0);
  preview.play_file(sound, 0);
  wait_for_decode(audio, preview);
  EXPECT_GT(preview.duration_ms(), 0);
  EXPECT_TRUE(preview.is_playing());
}
