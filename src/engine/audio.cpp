#include "engine/audio.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <map>
#include <vector>

#include "engine/core/beside_frames.hpp"
#include "engine/core/log.hpp"
#include "engine/music_decoder.hpp"
#include "engine/time_stretch.hpp"

namespace engine {
namespace {

constexpr int song_channel = 0;
constexpr int preview_channel = 1;
constexpr int total_channels = 16;

struct AudioSpec {
  int frequency = 44100;
  int channels = 2;
  int bytes_per_frame = 4;  // sample frame: all channels of one sample
  bool sixteen_bit = true;  // what the time stretcher reads and writes
};

AudioSpec query_spec() {
  AudioSpec spec;
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  if (Mix_QuerySpec(&frequency, &format, &channels)) {
    spec.frequency = frequency;
    spec.channels = channels;
    spec.bytes_per_frame = SDL_AUDIO_BITSIZE(format) / 8 * channels;
    spec.sixteen_bit = SDL_AUDIO_BITSIZE(format) == 16 && SDL_AUDIO_ISSIGNED(format);
  }
  return spec;
}

// What a stretched song's channel plays: silence, looped, which the stretch effect
// overwrites with the stretched sound (an effect may change a chunk's samples, not its
// length).
constexpr std::size_t carrier_bytes = 4096;

// A sound card, or a sound server that may lead to one. Without either, asking SDL's
// drivers only fills the terminal with the sound library's complaints.
bool sound_output_present() {
#ifdef __EMSCRIPTEN__
  return true;  // the browser's
#endif
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ignored)) {
    if (entry.path().filename().string().rfind("pcm", 0) == 0) return true;
  }
  if (std::getenv("PULSE_SERVER")) return true;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    const std::string folder = runtime;
    if (std::filesystem::exists(folder + "/pulse/native", ignored) ||
        std::filesystem::exists(folder + "/pipewire-0", ignored))
      return true;
  }
  return false;
}

// A decode's outcome, with its reason when it failed.
struct Decoded {
  Mix_Chunk* chunk = nullptr;
  std::string error;
};

#ifndef __EMSCRIPTEN__
// The whole decode, on a worker. The reason is taken there: SDL keeps its error text per
// thread, so the frame thread would read its own.
Decoded decode_file(const std::string& path) {
  MusicDecoder decoder(path);
  while (!decoder.decode_for(std::chrono::seconds(1))) {
  }
  Decoded result{decoder.take_sound(), decoder.error()};
  // This thread is not one of SDL's own: free the error text SDL keeps for it.
  SDL_TLSCleanup();
  return result;
}
#endif

// A decode under way: beside the frames on a worker of the desktop; in the browser, which
// has no threads, a slice of each frame (advance).
class PendingDecode {
 public:
#ifdef __EMSCRIPTEN__
  explicit PendingDecode(const std::string& path) : slices_(std::make_unique<MusicDecoder>(path)) {}
  // A frame's slice: a few milliseconds, so that the frame keeps its time.
  void advance() {
    if (slices_) slices_->decode_for(std::chrono::milliseconds(4));
  }
  bool ready() const { return slices_ && slices_->done(); }
  // Waits for the outcome (decodes the rest at once).
  Decoded take() {
    while (!slices_->decode_for(std::chrono::seconds(1))) {
    }
    Decoded outcome{slices_->take_sound(), slices_->error()};
    slices_.reset();
    return outcome;
  }
  // Whether dropping it would wait for a worker.
  bool running() const { return false; }

 private:
  std::unique_ptr<MusicDecoder> slices_;
#else
  explicit PendingDecode(const std::string& path) : beside_(run_beside_frames([path] { return decode_file(path); })) {}
  PendingDecode(PendingDecode&&) = default;
  PendingDecode& operator=(PendingDecode&&) = default;
  ~PendingDecode() {
    if (ready()) free_sound();
  }
  void advance() {}
  bool ready() const {
    return beside_.valid() && beside_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
  Decoded take() { return beside_.get(); }
  bool running() const { return beside_.valid() && !ready(); }

 private:
  void free_sound() {
    if (Mix_Chunk* chunk = take().chunk) Mix_FreeChunk(chunk);
  }
  std::future<Decoded> beside_;
#endif
};

}  // namespace

struct StreamPlayer::Impl {
  Audio& audio;
  int channel;
  std::string path;
  std::optional<PendingDecode> decoding;
  Mix_Chunk* decoded = nullptr;       // whole file
  Mix_Chunk* playing_part = nullptr;  // view into `decoded` from the start position
  bool decode_failed = false;
  std::string failure_reason;
  AudioSpec spec;

  // Play state.
  bool active = false;  // play() was called and stop() not since
  bool stopped = false;  // stop() was called and neither prepare() nor play() since
  bool waiting_decode = false;
  double start_ms = 0;    // file position where the play began
  double rate = 1;        // of the file's time per real time
  double wait_ms = 0;     // silence still to wait before the sound starts (negative start)
  double elapsed_ms = 0;  // virtual clock: time since play()
  std::atomic<int64_t> consumed_bytes{0};
  bool started_on_mixer = false;

  double volume = 1, fade_target = 1, fade_step = 0;

  // At a rate other than 1: the stretcher, and the silence its channel plays.
  std::unique_ptr<TimeStretch> stretch;
  std::vector<Uint8> carrier = std::vector<Uint8>(carrier_bytes, 0);
  bool stretched = false;  // the sound on the mixer is the stretcher's

  Impl(Audio& a, int c) : audio(a), channel(c) {}

  // Decodes of files given up while a worker still ran them: freed once they are done, so
  // that changing the file never makes the frame wait for a decoder.
  std::vector<PendingDecode> retiring;

  ~Impl() {
    release();
    for (PendingDecode& pending : retiring) {
      if (Mix_Chunk* chunk = pending.take().chunk) Mix_FreeChunk(chunk);
    }
  }

  void release() {
    halt();
    if (decoding && decoding->running()) retiring.push_back(std::move(*decoding));
    decoding.reset();
    if (decoded) Mix_FreeChunk(decoded);
    decoded = nullptr;
  }

  void free_finished_decodes() {
    std::erase_if(retiring, [](const PendingDecode& pending) { return !pending.running(); });
  }

  void halt() {
    if (audio.available()) {
      Mix_HaltChannel(channel);
      Mix_UnregisterAllEffects(channel);
    }
    if (playing_part) Mix_FreeChunk(playing_part);
    playing_part = nullptr;
    started_on_mixer = false;
  }

  double duration() const {
    if (!decoded) return 0;
    return decoded->alen / double(spec.bytes_per_frame) * 1000.0 / spec.frequency;
  }

  bool finish_decode() {
    if (decoded || decode_failed) return true;
    if (!decoding) return false;
    // On the virtual clock the frame waits for the decoder: a headless run's sound then
    // begins and ends on the same frames however fast the machine decodes.
    if (!audio.virtual_clock() && !decoding->ready()) return false;
    const Decoded outcome = decoding->take();
    decoding.reset();
    decoded = outcome.chunk;
    if (!decoded) {
      decode_failed = true;
      failure_reason = outcome.error;
      log_line("sound: cannot decode " + path + ": " + failure_reason);
    }
    return true;
  }

  static void count_bytes(int, void*, int len, void* self) { static_cast<Impl*>(self)->consumed_bytes += len; }

  // Runs on the audio thread, with the mixer locked: halt() waits for it to end.
  static void stretch_sound(int, void* stream, int len, void* self) {
    Impl& impl = *static_cast<Impl*>(self);
    impl.stretch->fill(static_cast<std::int16_t*>(stream), static_cast<std::size_t>(len / impl.spec.bytes_per_frame));
    impl.consumed_bytes += len;
  }

  bool stretching() const { return rate != 1 && spec.sixteen_bit; }

  void start_on_mixer(double file_ms) {
    halt();
    if (!decoded || !audio.available()) return;
    // Past the end (any position a file may name, however large) plays nothing; only a
    // position inside the sound becomes a byte offset.
    if (!(file_ms < duration())) return;
    int64_t offset = int64_t(std::max(0.0, file_ms) / 1000.0 * spec.frequency) * spec.bytes_per_frame;
    if (offset >= int64_t(decoded->alen)) return;
    consumed_bytes = 0;
    stretched = stretching();
    if (stretched) {
      if (!stretch) stretch = std::make_unique<TimeStretch>(spec.frequency, spec.channels);
      const auto frames = static_cast<std::size_t>(decoded->alen) / static_cast<std::size_t>(spec.bytes_per_frame);
      stretch->start(reinterpret_cast<const std::int16_t*>(decoded->abuf), frames,
                     static_cast<std::size_t>(offset / spec.bytes_per_frame), rate);
      playing_part = Mix_QuickLoad_RAW(carrier.data(), Uint32(carrier.size()));
      if (!playing_part) return;
      Mix_RegisterEffect(channel, &Impl::stretch_sound, nullptr, this);
    } else {
      playing_part = Mix_QuickLoad_RAW(decoded->abuf + offset, Uint32(decoded->alen - offset));
      if (!playing_part) return;
      Mix_RegisterEffect(channel, &Impl::count_bytes, nullptr, this);
    }
    Mix_Volume(channel, int(std::lround(volume * MIX_MAX_VOLUME)));
    Mix_PlayChannel(channel, playing_part, stretched ? -1 : 0);
    started_on_mixer = true;
  }

  double position() const {
    if (!active) return 0;
    if (audio.virtual_clock() || !started_on_mixer) return start_ms + elapsed_ms * rate;
    return std::max(0.0, start_ms) +
           consumed_bytes.load() / double(spec.bytes_per_frame) * 1000.0 / spec.frequency * (stretched ? rate : 1);
  }

  bool playing() const {
    if (!active) return false;
    if (waiting_decode || wait_ms > 0) return true;
    if (!decoded) return false;
    if (audio.virtual_clock() || !started_on_mixer) return position() < duration();
    if (stretched) return !stretch->finished();
    return Mix_Playing(channel) != 0;
  }

  void update(double frame_ms) {
    if (!retiring.empty()) free_finished_decodes();
    if (decoding) decoding->advance();
    if (fade_step != 0) {
      volume += fade_step;
      if ((fade_step > 0 && volume >= fade_target) || (fade_step < 0 && volume <= fade_target)) {
        volume = fade_target;
        fade_step = 0;
      }
      if (audio.available()) Mix_Volume(channel, int(std::lround(volume * MIX_MAX_VOLUME)));
    }
    if (!active) return;
    elapsed_ms += frame_ms;
    if (waiting_decode && finish_decode()) {
      waiting_decode = false;
      // The sound begins where it would be had it been ready at once.
      if (!decode_failed) begin_at(start_ms + (elapsed_ms - frame_ms) * rate);
    }
    if (wait_ms > 0) {
      wait_ms -= frame_ms;
      if (wait_ms <= 0) start_on_mixer(0);
    }
  }

  void begin_at(double file_ms) {
    if (file_ms < 0) {
      wait_ms = -file_ms / rate;
    } else {
      start_on_mixer(file_ms);
    }
  }
};

StreamPlayer::StreamPlayer(Audio& audio, int channel) : impl_(std::make_unique<Impl>(audio, channel)) {}
StreamPlayer::~StreamPlayer() = default;

void StreamPlayer::prepare(const std::string& path) {
  stop();
  impl_->release();
  impl_->path = path;
  impl_->decode_failed = false;
  impl_->failure_reason.clear();
  impl_->stopped = false;
  impl_->spec = query_spec();
  if (!impl_->audio.available()) {
    impl_->decode_failed = true;
    impl_->failure_reason = "no sound device";
    return;
  }
  impl_->decoding.emplace(path);
}

void StreamPlayer::play(double start_ms, double rate) {
  impl_->halt();
  impl_->active = true;
  impl_->stopped = false;
  impl_->start_ms = start_ms;
  impl_->rate = std::clamp(rate, 0.5, 1.5);
  impl_->elapsed_ms = 0;
  impl_->wait_ms = 0;
  if (!impl_->finish_decode()) {
    impl_->waiting_decode = true;
    return;
  }
  impl_->waiting_decode = false;
  impl_->begin_at(start_ms);
}

void StreamPlayer::play_file(const std::string& path, double start_ms) {
  if (path != impl_->path || impl_->decode_failed) prepare(path);
  play(start_ms);
}

void StreamPlayer::stop() {
  impl_->halt();
  impl_->active = false;
  impl_->stopped = true;
  impl_->waiting_decode = false;
  impl_->wait_ms = 0;
}

bool StreamPlayer::is_playing() const { return impl_->playing(); }
double StreamPlayer::position_ms() const { return impl_->position(); }
bool StreamPlayer::failed() const { return impl_->decode_failed; }
const std::string& StreamPlayer::failure_reason() const { return impl_->failure_reason; }

double StreamPlayer::duration_ms() const {
  impl_->finish_decode();
  return impl_->duration();
}

void StreamPlayer::fade_to(double target, double ms) {
  target = std::clamp(target, 0.0, 1.0);
  impl_->fade_target = target;
  double frames = std::max(1.0, ms / (1000.0 / 60.0));
  impl_->fade_step = (target - impl_->volume) / frames;
  if (impl_->fade_step == 0) impl_->volume = target;
}

void StreamPlayer::set_volume(double volume) {
  impl_->volume = impl_->fade_target = std::clamp(volume, 0.0, 1.0);
  impl_->fade_step = 0;
  if (impl_->audio.available()) Mix_Volume(impl_->channel, int(std::lround(impl_->volume * MIX_MAX_VOLUME)));
}

double StreamPlayer::volume() const { return impl_->volume; }

struct Audio::Effects {
  std::map<std::string, Mix_Chunk*> chunks;
  Mix_Music* music = nullptr;
  ~Effects() {
    if (music) Mix_FreeMusic(music);
    for (auto& [path, chunk] : chunks) Mix_FreeChunk(chunk);
  }
};

namespace {

// The sound device is opened once and stays open until the process ends. Closing it makes
// SDL's audio thread let its buffers play out first (twice a buffer's length, up to 70 ms
// with the wait it is in), for sound nobody hears any more: every exit would wait for it.
bool open_sound_device() {
  static const bool open = [] {
    const char* chosen_driver = SDL_GetHint(SDL_HINT_AUDIODRIVER);
    if ((!chosen_driver || !*chosen_driver) && !sound_output_present()) {
      log_line("sound: no sound card found; the game plays silently");
      SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      log_line(std::string("sound: unavailable: ") + SDL_GetError());
      return false;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0) return true;
    // No sound card: keep playing in silence on SDL's dummy device, so songs still end.
    log_line(std::string("sound: no sound device (") + Mix_GetError() + "); playing silently");
    SDL_AudioQuit();
    if (SDL_AudioInit("dummy") == 0 && Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0) return true;
    log_line(std::string("sound: unavailable: ") + SDL_GetError());
    return false;
  }();
  return open;
}

}  // namespace

Audio::Audio(bool virtual_clock) : virtual_clock_(virtual_clock) {
  open_ = open_sound_device();
  if (open_) {
    Mix_AllocateChannels(total_channels);
    Mix_ReserveChannels(2);
  }
  effects_ = std::make_unique<Effects>();
  song_.reset(new StreamPlayer(*this, song_channel));
  preview_.reset(new StreamPlayer(*this, preview_channel));
}

Audio::~Audio() {
  // Everything stops before what it plays is freed; the device itself stays open.
  if (open_) Mix_HaltChannel(-1);
  song_.reset();
  preview_.reset();
  effects_.reset();
}

void Audio::play_effect(const std::string& path) {
  if (!open_) return;
  auto it = effects_->chunks.find(path);
  if (it == effects_->chunks.end()) {
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk) {
      log_line("sound: cannot load " + path + ": " + Mix_GetError());
      return;
    }
    it = effects_->chunks.emplace(path, chunk).first;
  }
  Mix_PlayChannel(-1, it->second, 0);
}

void Audio::play_music(const std::string& path, bool loop) {
  stop_music();
  music_path_ = path;
  music_loops_ = loop;
  music_virtual_ms_ = 0;
  music_virtual_length_ms_ = 0;
  if (!open_) return;
  effects_->music = Mix_LoadMUS(path.c_str());
  if (!effects_->music) {
    log_line("sound: cannot load music " + path + ": " + Mix_GetError());
    return;
  }
  music_virtual_length_ms_ = std::max(0.0, Mix_MusicDuration(effects_->music) * 1000.0);
  Mix_PlayMusic(effects_->music, loop ? -1 : 1);
}

void Audio::stop_music() {
  if (effects_->music) {
    Mix_HaltMusic();
    Mix_FreeMusic(effects_->music);
    effects_->music = nullptr;
  }
  music_path_.clear();
}

bool Audio::music_playing() const {
  if (!effects_->music) return false;
  if (virtual_clock_) return music_loops_ || music_virtual_ms_ < music_virtual_length_ms_;
  return Mix_PlayingMusic() != 0;
}

void Audio::stop_all() {
  if (open_) Mix_HaltChannel(-1);
  stop_music();
  song_->stop();
  preview_->stop();
}

void Audio::release_stopped_players() {
  for (StreamPlayer* player : {song_.get(), preview_.get()}) {
    StreamPlayer::Impl& impl = *player->impl_;
    if (!impl.stopped) continue;
    impl.release();
    impl.path.clear();
    impl.decode_failed = false;
    impl.failure_reason.clear();
  }
}

void Audio::update(double frame_seconds) {
  double ms = frame_seconds * 1000.0;
  music_virtual_ms_ += ms;
  song_->impl_->update(ms);
  preview_->impl_->update(ms);
}

}  // namespace engine
