#pragma once
// A song's music decoded into the one buffer it plays from, in the mixer's format, a piece
// at a time: a worker of the desktop decodes it to the end at once, the browser's page a
// slice each frame (it has no threads), so no frame waits for a whole song. Ogg Vorbis and
// MP3 go piece by piece; other formats (WAV) are decoded by the mixer in one go.
#include <chrono>
#include <memory>
#include <string>

struct Mix_Chunk;

namespace engine {

class MusicDecoder {
 public:
  explicit MusicDecoder(std::string path);
  ~MusicDecoder();
  MusicDecoder(const MusicDecoder&) = delete;
  MusicDecoder& operator=(const MusicDecoder&) = delete;

  // Decodes for about `budget`; true once the decode has ended, decoded or failed.
  bool decode_for(std::chrono::microseconds budget);
  bool done() const;
  // Once done: the sound (the caller frees it with Mix_FreeChunk), or nullptr and
  // error() says why. Taken once.
  Mix_Chunk* take_sound();
  const std::string& error() const;

  // A format's decoder (Ogg Vorbis, MP3), inside music_decoder.cpp.
  class Source;

 private:
  struct Sound;
  void open();
  bool decode_pieces_until(std::chrono::steady_clock::time_point end);
  void fail(std::string reason);
  void finish_sound();

  std::string path_;
  bool opened_ = false, done_ = false;
  std::unique_ptr<Source> source_;
  std::unique_ptr<Sound> sound_so_far_;
  Mix_Chunk* sound_ = nullptr;
  std::string error_;
};

}  // namespace engine
