#include "engine/music_decoder.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/stat.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

// What the Vorbis library's answers mean, in words.
std::string vorbis_error(long code) {
  switch (code) {
    case OV_EREAD: return "the file cannot be read";
    case OV_ENOTVORBIS: return "not Ogg Vorbis sound";
    case OV_EVERSION: return "an Ogg Vorbis version this game cannot read";
    case OV_EBADHEADER: return "a damaged Ogg Vorbis header";
    default: return "damaged Ogg Vorbis data (code " + std::to_string(code) + ")";
  }
}

bool starts_as_ogg(const std::string& path) {
  char magic[4] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  const bool ogg = std::fread(magic, 1, sizeof magic, file) == sizeof magic && std::memcmp(magic, "OggS", 4) == 0;
  std::fclose(file);
  return ogg;
}

}  // namespace

struct MusicDecoder::Vorbis {
  OggVorbis_File file{};
  bool open = false;
  // From the file's rate and channels to the mixer's, when they differ.
  SDL_AudioStream* converter = nullptr;
  // The sound as far as decoded (SDL's memory: the sound's chunk owns it in the end).
  Uint8* buffer = nullptr;
  std::size_t capacity = 0, length = 0;

  ~Vorbis() {
    if (open) ov_clear(&file);
    if (converter) SDL_FreeAudioStream(converter);
    SDL_free(buffer);
  }

  bool reserve(std::size_t bytes) {
    if (bytes <= capacity) return true;
    // The first size is the whole sound's; past it (an estimate of a converted length)
    // a quarter more each time.
    const std::size_t wanted = capacity == 0 ? bytes : std::max(bytes, capacity + capacity / 4);
    auto* grown = static_cast<Uint8*>(SDL_realloc(buffer, wanted));
    if (!grown) return false;
    buffer = grown;
    capacity = wanted;
    return true;
  }

  // Moves what the converter has ready into the sound.
  bool drain() {
    const int available = SDL_AudioStreamAvailable(converter);
    if (available <= 0) return true;
    if (!reserve(length + std::size_t(available))) return false;
    const int got = SDL_AudioStreamGet(converter, buffer + length, available);
    if (got < 0) return false;
    length += std::size_t(got);
    return true;
  }
};

MusicDecoder::MusicDecoder(std::string path) : path_(std::move(path)) {}

MusicDecoder::~MusicDecoder() {
  if (sound_) Mix_FreeChunk(sound_);
}

bool MusicDecoder::done() const { return done_; }
const std::string& MusicDecoder::error() const { return error_; }

Mix_Chunk* MusicDecoder::take_sound() {
  Mix_Chunk* sound = sound_;
  sound_ = nullptr;
  return sound;
}

void MusicDecoder::fail(std::string reason) {
  error_ = std::move(reason);
  vorbis_.reset();
  done_ = true;
}

bool MusicDecoder::decode_for(std::chrono::microseconds budget) {
  if (!opened_) {
    opened_ = true;
    open();
  }
  if (done_) return true;
  return decode_vorbis_for(budget);
}

void MusicDecoder::open() {
  struct stat info;
  if (::stat(path_.c_str(), &info) != 0) return fail(std::string("the file cannot be opened: ") + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return fail("not a regular file");
  if (!starts_as_ogg(path_)) {
    // The mixer's own decoders, the whole file at once.
    SDL_ClearError();
    sound_ = Mix_LoadWAV(path_.c_str());
    if (!sound_) {
      const char* reason = Mix_GetError();
      return fail(reason && *reason ? reason : "the decoder gave no reason");
    }
    done_ = true;
    return;
  }
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  if (!Mix_QuerySpec(&frequency, &format, &channels)) return fail("no sound device");
  std::FILE* file = std::fopen(path_.c_str(), "rb");
  if (!file) return fail(std::string("the file cannot be opened: ") + std::strerror(errno));
  vorbis_ = std::make_unique<Vorbis>();
  if (const int opened = ov_open_callbacks(file, &vorbis_->file, nullptr, 0, OV_CALLBACKS_DEFAULT); opened < 0) {
    std::fclose(file);
    return fail(vorbis_error(opened));
  }
  vorbis_->open = true;
  const vorbis_info* stream = ov_info(&vorbis_->file, -1);
  if (!stream || stream->channels < 1 || stream->rate < 1) return fail(vorbis_error(OV_EBADHEADER));
  if (stream->rate != frequency || stream->channels != channels || format != AUDIO_S16SYS) {
    vorbis_->converter = SDL_NewAudioStream(AUDIO_S16SYS, Uint8(stream->channels), int(stream->rate), format,
                                            Uint8(channels), frequency);
    if (!vorbis_->converter) return fail(std::string("cannot convert the sound: ") + SDL_GetError());
  }
  // The whole sound's size at once, so that it is never copied while it grows.
  const ogg_int64_t frames = std::max<ogg_int64_t>(0, ov_pcm_total(&vorbis_->file, -1));
  const std::size_t bytes_per_frame = std::size_t(SDL_AUDIO_BITSIZE(format) / 8 * channels);
  const auto played_frames = std::size_t(double(frames) * frequency / double(stream->rate)) + 64;
  if (!vorbis_->reserve(played_frames * bytes_per_frame)) return fail("not enough memory for the sound");
}

bool MusicDecoder::decode_vorbis_for(std::chrono::microseconds budget) {
  Vorbis& v = *vorbis_;
  const auto end = Clock::now() + budget;
  char piece[16384];
  do {
    char* into = piece;
    int room = int(sizeof piece);
    if (!v.converter) {
      // Decoded straight into the sound, which has room for all of it unless the file
      // named its length wrong.
      if (v.length == v.capacity && !v.reserve(v.length + sizeof piece)) {
        fail("not enough memory for the sound");
        return true;
      }
      into = reinterpret_cast<char*>(v.buffer + v.length);
      room = int(std::min<std::size_t>(v.capacity - v.length, 1 << 16));
    }
    int section = 0;
    const long got = ov_read(&v.file, into, room, SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0, 2, 1, &section);
    if (got == OV_HOLE) continue;  // a gap in the data: the sound goes on after it
    if (got < 0) {
      fail(vorbis_error(got));
      return true;
    }
    if (got == 0) {
      if (v.converter && (SDL_AudioStreamFlush(v.converter) != 0 || !v.drain())) {
        fail(std::string("cannot convert the sound: ") + SDL_GetError());
        return true;
      }
      finish_sound();
      return true;
    }
    if (!v.converter) {
      v.length += std::size_t(got);
    } else if (SDL_AudioStreamPut(v.converter, piece, int(got)) != 0 || !v.drain()) {
      fail(std::string("cannot convert the sound: ") + SDL_GetError());
      return true;
    }
  } while (Clock::now() < end);
  return false;
}

void MusicDecoder::finish_sound() {
  Vorbis& v = *vorbis_;
  if (v.length == 0) return fail("the file holds no sound");
  auto* sound = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
  if (!sound) return fail("not enough memory for the sound");
  // The estimate of the length may have been a little long.
  if (auto* fitted = static_cast<Uint8*>(SDL_realloc(v.buffer, v.length))) v.buffer = fitted;
  sound->allocated = 1;  // Mix_FreeChunk frees the buffer too
  sound->abuf = v.buffer;
  sound->alen = Uint32(v.length);
  sound->volume = MIX_MAX_VOLUME;
  v.buffer = nullptr;
  sound_ = sound;
  vorbis_.reset();
  done_ = true;
}

}  // namespace engine
