#include "engine/music_decoder.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace engine {

// A format's decoder: 16-bit samples in the machine's byte order, at the file's own rate
// and channels.
class MusicDecoder::Source {
 public:
  // What read() gives besides a piece's bytes (0 is the end of the sound).
  static constexpr long damaged = -1;
  static constexpr long new_format = -2;  // the samples from here on have another rate or channels

  virtual ~Source() = default;
  // False, with the reason, when the file is not this format's sound.
  virtual bool open(const std::string& path) = 0;
  // Decodes the next piece into `into`: its bytes, 0 at the end, damaged or new_format.
  virtual long read(char* into, std::size_t room) = 0;
  // Where the file does not name its length: the whole sound's, from the part decoded so far.
  virtual std::int64_t projected_frames() const { return frames; }

  int rate = 0, channels = 0;
  std::int64_t frames = 0;  // the sound's length at `rate`, as the file names it or estimated
  bool length_known = true;  // or `frames` is only an estimate
  std::string reason;        // why open() or read() failed
};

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

class VorbisSource final : public MusicDecoder::Source {
 public:
  ~VorbisSource() override {
    if (open_) ov_clear(&file_);
  }

  bool open(const std::string& path) override {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return failed(std::string("the file cannot be opened: ") + std::strerror(errno));
    if (const int opened = ov_open_callbacks(file, &file_, nullptr, 0, OV_CALLBACKS_DEFAULT); opened < 0) {
      std::fclose(file);
      return failed(vorbis_error(opened));
    }
    open_ = true;
    const vorbis_info* stream = ov_info(&file_, -1);
    if (!stream || stream->channels < 1 || stream->rate < 1) return failed(vorbis_error(OV_EBADHEADER));
    rate = int(stream->rate);
    channels = stream->channels;
    frames = std::max<ogg_int64_t>(0, ov_pcm_total(&file_, -1));
    return true;
  }

  long read(char* into, std::size_t room) override {
    for (;;) {
      int section = 0;
      const long got = ov_read(&file_, into, int(std::min<std::size_t>(room, 1 << 16)),
                               SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0, 2, 1, &section);
      if (got == OV_HOLE) continue;  // a gap in the data: the sound goes on after it
      if (got < 0) {
        reason = vorbis_error(got);
        return damaged;
      }
      return got;
    }
  }

 private:
  bool failed(std::string why) {
    reason = std::move(why);
    return false;
  }
  OggVorbis_File file_{};
  bool open_ = false;
};

class Mp3Source final : public MusicDecoder::Source {
 public:
  ~Mp3Source() override {
    if (handle_) {
      mpg123_close(handle_);
      mpg123_delete(handle_);
    }
  }

  bool open(const std::string& path) override {
    int error = MPG123_OK;
    handle_ = mpg123_new(nullptr, &error);
    if (!handle_) {
      reason = std::string("the MP3 decoder cannot start: ") + mpg123_plain_strerror(error);
      return false;
    }
    // Gapless: the encoder's delay and padding are cut, so the song's first sample is where
    // its chart's timing counts from. Quiet: the decoder's complaints come back as reasons.
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i) {
      mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    long file_rate = 0;
    int encoding = 0;
    if (mpg123_open(handle_, path.c_str()) != MPG123_OK ||
        mpg123_getformat(handle_, &file_rate, &channels, &encoding) != MPG123_OK) {
      reason = std::string("not MP3 sound (") + mpg123_strerror(handle_) + ")";
      return false;
    }
    rate = int(file_rate);
    // Exact where the encoder's header names the length (with its delay); else the decoder's
    // estimate from the file's size and its first frame, which may be several times too
    // long for a file whose bit rate varies: no more than the file holds at 128 kbit/s.
    long delay = -1;
    double ignored = 0;
    length_known = mpg123_getstate(handle_, MPG123_ENC_DELAY, &delay, &ignored) == MPG123_OK && delay >= 0;
    frames = std::max<std::int64_t>(0, mpg123_length(handle_));
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) file_bytes_ = std::int64_t(info.st_size);
    if (!length_known) frames = std::min<std::int64_t>(frames, file_bytes_ * 8 * rate / 128000);
    return true;
  }

  std::int64_t projected_frames() const override {
    const std::int64_t read = mpg123_tell_stream(handle_), decoded = mpg123_tell(handle_);
    if (read <= 0 || decoded <= 0) return frames;
    return decoded * file_bytes_ / read;
  }

  long read(char* into, std::size_t room) override {
    std::size_t got = 0;
    const int result = mpg123_read(handle_, into, room, &got);
    if (result == MPG123_OK || got > 0) return long(got);
    if (result == MPG123_DONE) return 0;
    if (result == MPG123_NEW_FORMAT) {
      long file_rate = 0;
      int encoding = 0;
      if (mpg123_getformat(handle_, &file_rate, &channels, &encoding) == MPG123_OK) {
        rate = int(file_rate);
        return new_format;
      }
    }
    reason = std::string("damaged MP3 data (") + mpg123_strerror(handle_) + ")";
    return damaged;
  }

 private:
  mpg123_handle* handle_ = nullptr;
  std::int64_t file_bytes_ = 0;
};

enum class FileFormat { vorbis, mp3, other };

FileFormat format_of(const std::string& path) {
  unsigned char magic[4] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return FileFormat::other;
  const bool read = std::fread(magic, 1, sizeof magic, file) == sizeof magic;
  std::fclose(file);
  if (!read) return FileFormat::other;
  if (std::memcmp(magic, "OggS", 4) == 0) return FileFormat::vorbis;
  // A tag before the sound, or the sync word of an MPEG audio frame of layer I, II or III.
  if (std::memcmp(magic, "ID3", 3) == 0 || (magic[0] == 0xFF && (magic[1] & 0xE0) == 0xE0 && (magic[1] & 0x06) != 0))
    return FileFormat::mp3;
  return FileFormat::other;
}

}  // namespace

// The sound as far as decoded, in the mixer's format (SDL's memory: the sound's chunk owns
// it in the end).
struct MusicDecoder::Sound {
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  std::size_t frame_bytes = 0;  // one sample of every channel
  // From the decoder's rate and channels to the mixer's, when they differ.
  SDL_AudioStream* converter = nullptr;
  Uint8* buffer = nullptr;
  std::size_t capacity = 0, length = 0;

  ~Sound() {
    if (converter) SDL_FreeAudioStream(converter);
    SDL_free(buffer);
  }

  // The bytes of `frames` sample frames at `rate` once played at the mixer's rate, and a
  // little more (the converter's rounding).
  std::size_t bytes_for(std::int64_t frames, int rate) const {
    return (std::size_t(double(frames) * frequency / double(rate)) + 64) * frame_bytes;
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

  // Everything the converter still holds, into the sound.
  bool flush() { return !converter || (SDL_AudioStreamFlush(converter) == 0 && drain()); }

  // The decoder's samples come at `rate` with `source_channels` from here on; false (SDL
  // says why) when they cannot be converted.
  bool take_format(int rate, int source_channels) {
    if (!flush()) return false;
    if (converter) SDL_FreeAudioStream(converter);
    converter = nullptr;
    if (rate == frequency && source_channels == channels && format == AUDIO_S16SYS) return true;
    converter = SDL_NewAudioStream(AUDIO_S16SYS, Uint8(source_channels), rate, format, Uint8(channels), frequency);
    return converter != nullptr;
  }

  // A decoded piece: already in the sound when it was decoded straight into it.
  bool add(const char* piece, long bytes) {
    if (!converter) {
      length += std::size_t(bytes);
      return true;
    }
    return SDL_AudioStreamPut(converter, piece, int(bytes)) == 0 && drain();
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
  source_.reset();
  sound_so_far_.reset();
  done_ = true;
}

bool MusicDecoder::decode_for(std::chrono::microseconds budget) {
  // Opening the file (its headers read, the sound's buffer reserved) is part of the slice.
  const auto end = Clock::now() + budget;
  if (!opened_) {
    opened_ = true;
    open();
  }
  if (done_) return true;
  return decode_pieces_until(end);
}

void MusicDecoder::open() {
  struct stat info;
  if (::stat(path_.c_str(), &info) != 0) return fail(std::string("the file cannot be opened: ") + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return fail("not a regular file");
  const FileFormat format = format_of(path_);
  if (format == FileFormat::other) {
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
  auto sound = std::make_unique<Sound>();
  if (!Mix_QuerySpec(&sound->frequency, &sound->format, &sound->channels)) return fail("no sound device");
  sound->frame_bytes = std::size_t(SDL_AUDIO_BITSIZE(sound->format) / 8 * sound->channels);
  if (format == FileFormat::vorbis) {
    source_ = std::make_unique<VorbisSource>();
  } else {
    source_ = std::make_unique<Mp3Source>();
  }
  if (!source_->open(path_)) return fail(source_->reason);
  if (!sound->take_format(source_->rate, source_->channels))
    return fail(std::string("cannot convert the sound: ") + SDL_GetError());
  // The whole sound's size at once, so that it is never copied while it grows.
  if (!sound->reserve(sound->bytes_for(source_->frames, source_->rate))) return fail("not enough memory for the sound");
  sound_so_far_ = std::move(sound);
}

bool MusicDecoder::decode_pieces_until(std::chrono::steady_clock::time_point end) {
  Sound& sound = *sound_so_far_;
  Source& source = *source_;
  // A piece is a few MP3 frames or one Vorbis packet: a fraction of a millisecond even in a
  // browser, so a slice ends close to its budget.
  char piece[16384];
  constexpr std::size_t most_read = sizeof piece;
  do {
    if (!source.length_known && sound.capacity - sound.length < most_read) {
      // Grown to the length the part decoded so far foretells, and a twentieth more.
      const std::size_t foretold = sound.bytes_for(source.projected_frames(), source.rate);
      if (!sound.reserve(std::max(sound.length + most_read, foretold + foretold / 20))) {
        fail("not enough memory for the sound");
        return true;
      }
    }
    char* into = piece;
    std::size_t room = sizeof piece;
    if (!sound.converter) {
      // Decoded straight into the sound, which has room for all of it unless the file
      // named its length wrong.
      if (sound.capacity - sound.length < sound.frame_bytes && !sound.reserve(sound.length + sizeof piece)) {
        fail("not enough memory for the sound");
        return true;
      }
      into = reinterpret_cast<char*>(sound.buffer + sound.length);
      room = std::min(sound.capacity - sound.length, most_read);
    }
    const long got = source.read(into, room);
    if (got == Source::new_format) {
      if (!sound.take_format(source.rate, source.channels)) {
        fail(std::string("cannot convert the sound: ") + SDL_GetError());
        return true;
      }
      continue;
    }
    if (got < 0) {
      fail(source.reason);
      return true;
    }
    if (got == 0) {
      if (!sound.flush()) {
        fail(std::string("cannot convert the sound: ") + SDL_GetError());
        return true;
      }
      finish_sound();
      return true;
    }
    if (!sound.add(into, got)) {
      fail(std::string("cannot convert the sound: ") + SDL_GetError());
      return true;
    }
  } while (Clock::now() < end);
  return false;
}

void MusicDecoder::finish_sound() {
  Sound& sound = *sound_so_far_;
  if (sound.length == 0) return fail("the file holds no sound");
  auto* chunk = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
  if (!chunk) return fail("not enough memory for the sound");
  // The estimate of the length may have been a little long.
  if (auto* fitted = static_cast<Uint8*>(SDL_realloc(sound.buffer, sound.length))) sound.buffer = fitted;
  chunk->allocated = 1;  // Mix_FreeChunk frees the buffer too
  chunk->abuf = sound.buffer;
  chunk->alen = Uint32(sound.length);
  chunk->volume = MIX_MAX_VOLUME;
  sound.buffer = nullptr;
  sound_ = chunk;
  source_.reset();
  sound_so_far_.reset();
  done_ = true;
}

}  // namespace engine
