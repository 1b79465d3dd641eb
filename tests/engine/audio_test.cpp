#include "engine/audio.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "engine/core/files.hpp"
#include "engine/music_decoder.hpp"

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

// The song without its first frame, the encoder's header that names the sound's length, its
// delay and its padding: the decoder then only estimates the length from the file's size.
std::string without_encoder_header(const std::string& mp3) {
  const auto byte = [&](std::size_t at) { return unsigned(static_cast<unsigned char>(mp3.at(at))); };
  // The tag before the sound: its size in 7 bits a byte after its 10-byte header.
  const std::size_t frame = 10 + (byte(6) << 21 | byte(7) << 14 | byte(8) << 7 | byte(9));
  // An MPEG-1 layer III frame: 144 bytes times its bit rate over its sample rate, and padding.
  static constexpr int kilobits[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static constexpr int rates[4] = {44100, 48000, 32000, 0};
  const unsigned header = byte(frame + 2);
  const std::size_t length = 144000u * unsigned(kilobits[header >> 4]) / unsigned(rates[header >> 2 & 3]) + (header >> 1 & 1);
  if (mp3.substr(frame, length).find("Xing") == std::string::npos) return {};
  return mp3.substr(0, frame) + mp3.substr(frame + length);
}

}  // namespace

TEST(StreamPlayer, ADecodeFailureTellsItsOwnReason) {
  engine::Audio audio(true);
  ASSERT_TRUE(audio.available());
  char folder_pattern[] = "/tmp/pellomira-audio-XXXXXX";
  const std::string folder = ::mkdtemp(folder_pattern);
  ASSERT_TRUE(engine::write_file_atomic(folder + "/noise.ogg", std::string(5000, 'z')));
  ASSERT_TRUE(engine::write_file_atomic(folder + "/damaged.ogg", "OggS" + std::string(5000, 'z')));
  // A tag as MP3 files begin with, and no sound after it.
  ASSERT_TRUE(engine::write_file_atomic(folder + "/damaged.mp3", std::string("ID3\3\0\0\0\0\0\0", 10) + std::string(5000, 'z')));
  struct Case {
    std::string file, reason;
  } cases[] = {
      {folder + "/missing.ogg", "the file cannot be opened: No such file or directory"},
      {folder, "not a regular file"},
      {folder + "/noise.ogg", ""},  // the decoder's own words, whatever they are
      {folder + "/damaged.ogg", ""},
      {folder + "/damaged.mp3", "not MP3 sound ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    engine::StreamPlayer& player = audio.song();
    player.prepare(c.file);
    wait_for_decode(audio, player);
    ASSERT_TRUE(player.failed());
    EXPECT_EQ(player.failure_reason().rfind(c.reason, 0), 0u) << player.failure_reason();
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

// A song's music is decoded in slices as the browser's frames do, into the one buffer it
// plays from: the same sound as the mixer's own decoder gives in one go, from its first
// sample to its last (the encoder's delay and padding cut the same way).
TEST(MusicDecoder, SlicesOfAFrameDecodeTheSoundTheMixerDecodesWhole) {
  engine::Audio audio(true);
  ASSERT_TRUE(audio.available());
  char folder_pattern[] = "/tmp/pellomira-audio-XXXXXX";
  const std::string folder = ::mkdtemp(folder_pattern);
  const std::string mp3 = std::string(ENGINE_TEST_SONGS_DIR) + "/PM006/Velvet Static.mp3";
  const std::string unsized = without_encoder_header(engine::read_file(mp3).value_or(""));
  ASSERT_FALSE(unsized.empty()) << "the song's first frame is no longer the encoder's header";
  ASSERT_TRUE(engine::write_file_atomic(folder + "/unsized.mp3", unsized));
  for (const std::string& song : {std::string(PELLOMIRA_ASSETS_DIR) + "/music/common.ogg", mp3, folder + "/unsized.mp3"}) {
    SCOPED_TRACE(song);
    engine::MusicDecoder decoder(song);
    int slices = 1;
    while (!decoder.decode_for(std::chrono::microseconds(500))) ++slices;
    Mix_Chunk* sliced = decoder.take_sound();
    ASSERT_NE(sliced, nullptr) << decoder.error();
    Mix_Chunk* whole = Mix_LoadWAV(song.c_str());
    ASSERT_NE(whole, nullptr) << Mix_GetError();
    EXPECT_GT(slices, 10) << "a slice of half a millisecond decodes a song in one go";
    EXPECT_EQ(sliced->alen, whole->alen);
    EXPECT_EQ(std::memcmp(sliced->abuf, whole->abuf, std::min(sliced->alen, whole->alen)), 0);
    EXPECT_EQ(decoder.take_sound(), nullptr) << "the sound is handed over once";
    Mix_FreeChunk(sliced);
    Mix_FreeChunk(whole);
  }
  engine::delete_tree(folder);
}
