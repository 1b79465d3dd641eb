// Practice's time stretcher on a real song (the first original tune, decoded as the song
// player decodes it):
// - the audio thread's load: the time to stretch each block the sound card asks for
//   (1024 sample frames, 23.2 ms of sound) at 50, 75 and 150 %, against that block's length;
// - the stretcher's added latency: the input it holds back before its first output, and
//   where tones placed in silence come out against where the rate puts them;
// - an extract of 8 s at 75 %, written with the original extract to WAV files to listen
//   to, and measured: its length against 1/0.75 of the original's, and its pitch (the
//   strongest peak of the averaged spectrum) against the original's.
//
//   stretch_bench [OUTPUT_FOLDER]      (default: a folder under the system's temporary one)
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/files.hpp"
#include "engine/core/zip.hpp"
#include "engine/time_stretch.hpp"

namespace {

// The whole bench works on interleaved 16-bit stereo at this rate. A frame is one left and one
// right sample, so sizes in samples are twice those in frames.
constexpr int rate_hz = 44100, channels = 2, block_frames = 1024;

double percentile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

// Pulls the whole sound through a fresh stretcher one block at a time, as an audio callback would.
// The rate is a speed, so 0.5 gives about twice the length. With block_us not null, the time of
// each block is added to it.
std::vector<std::int16_t> stretched(const std::vector<std::int16_t>& sound, double rate, std::vector<double>* block_us) {
  engine::TimeStretch stretch(rate_hz, channels);
  stretch.start(sound.data(), sound.size() / channels, 0, rate);
  std::vector<std::int16_t> out, block(block_frames * channels);
  std::size_t frames = 0;
  while (!stretch.finished()) {
    // The clock covers the fill alone; growing the output below is not part of the audio thread's
    // load.
    const auto t0 = std::chrono::steady_clock::now();
    frames += stretch.fill(block.data(), block_frames);
    if (block_us)
      block_us->push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    out.insert(out.end(), block.begin(), block.end());
  }
  // Whole blocks were appended, but the last may be only partly filled, so the tail is cut to the
  // frames that fill reported. With 2500 frames, three blocks make 3072 and the last 572 go.
  out.resize(frames * channels);
  return out;
}

void write_wav(const std::string& path, const std::vector<std::int16_t>& samples) {
  const auto data = static_cast<std::uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  const auto put32 = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  const auto put16 = [&](std::uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
  // The RIFF size counts all that follows it: 4 bytes for WAVE, 24 for the format chunk and 8 for
  // the data chunk's header, then the samples.
  put32(36 + data);
  out += "WAVEfmt ";
  // In order: format chunk size, PCM, channels, frame rate, bytes per second (176400), bytes per
  // frame (4) and bits per sample. The numbers go out in the machine's byte order, which has to be
  // little-endian for WAV.
  put32(16), put16(1), put16(channels), put32(rate_hz), put32(rate_hz * channels * 2), put16(channels * 2), put16(16);
  out += "data";
  put32(data);
  out.append(reinterpret_cast<const char*>(samples.data()), data);
  engine::write_file_atomic(path, out);
}

// Radix-2 transform in place; the length must be a power of two. The result is not scaled, which
// is enough for pitch_hz, as it only compares powers.
void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  // Puts the values in bit-reversed order. j counts upwards with its bits mirrored: for n = 8 it
  // goes 4, 2, 6 as i goes 1, 2, 3. Swapping only when i < j keeps a pair from being swapped back.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Joins neighbouring transforms into ones twice as long until one spans the array. x and y are
  // copies, as both sums need the old values.
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> u = 1;
      for (std::size_t k = 0; k < len / 2; ++k, u *= w) {
        const std::complex<double> x = a[i + k], y = a[i + k + len / 2] * u;
        a[i + k] = x + y;
        a[i + k + len / 2] = x - y;
      }
    }
  }
}

// The strongest peak between 200 Hz and 4 kHz of the spectrum averaged over the whole
// sound (Hann windows of 16384 samples, half overlapping), refined between its bins.
double pitch_hz(const std::vector<std::int16_t>& samples) {
  constexpr std::size_t n = 16384;
  const std::size_t frames = samples.size() / channels;
  std::vector<double> power(n / 2, 0);
  // A tail shorter than a window is left out. The 8 s extract has 352800 frames and gives 42
  // windows.
  for (std::size_t start = 0; start + n <= frames; start += n / 2) {
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double mono = (samples[2 * (start + i)] + samples[2 * (start + i) + 1]) / 2.0;
      a[i] = mono * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / (n - 1)));
    }
    fft(a);
    // Powers are summed, not complex values, so windows with different phases don't cancel out.
    // The sum is not divided, since a common factor does not move the peak.
    for (std::size_t k = 0; k < n / 2; ++k) power[k] += std::norm(a[k]);
  }
  const double bin = static_cast<double>(rate_hz) / n;
  // A bin is about 2.69 Hz wide, so the search covers bins 74 to 1485. That also keeps both
  // neighbours of the peak, read below, inside the array.
  const auto lo = static_cast<std::size_t>(200 / bin), hi = static_cast<std::size_t>(4000 / bin);
  std::size_t peak = lo;
  for (std::size_t k = lo; k < hi; ++k) {
    if (power[k] > power[peak]) peak = k;
  }
  // Fits a parabola through the logarithms of the peak and its neighbours and takes its top. With
  // l = 2, c = 4, r = 3 the top lies 0.167 of a bin above the peak, about 0.45 Hz.
  const double l = std::log(power[peak - 1]), c = std::log(power[peak]), r = std::log(power[peak + 1]);
  return (static_cast<double>(peak) + 0.5 * (l - r) / (l - 2 * c + r)) * bin;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder =
      argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "pellomira-stretch-bench").string();
  std::filesystem::create_directories(folder);
  if (!engine::extract_zip(std::string(PELLOMIRA_BUILT_CONTENT) + "/game_data/PM001.zip", folder).ok) {
    std::fprintf(stderr, "stretch_bench: cannot unpack the first original tune\n");
    return 1;
  }
  // The hint has to come before SDL_Init, which picks the driver. The dummy driver needs no sound
  // card, yet the mixer still opens, and Mix_LoadWAV converts the song to the format opened here.
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(rate_hz, AUDIO_S16SYS, channels, block_frames) != 0) {
    std::fprintf(stderr, "stretch_bench: no sound: %s\n", SDL_GetError());
    return 1;
  }
  const std::string song = folder + "/PM001/Hexa Sunrise.ogg";
  Mix_Chunk* chunk = Mix_LoadWAV(song.c_str());
  if (!chunk) {
    std::fprintf(stderr, "stretch_bench: cannot decode %s: %s\n", song.c_str(), Mix_GetError());
    return 1;
  }
  const auto* first = reinterpret_cast<const std::int16_t*>(chunk->abuf);
  // alen is in bytes, hence the halving to samples. The copy lets the chunk be freed at once.
  const std::vector<std::int16_t> whole(first, first + chunk->alen / 2);
  Mix_FreeChunk(chunk);
  const double song_seconds = static_cast<double>(whole.size() / channels) / rate_hz;
  std::printf("song: %s, %.1f s\n", song.c_str(), song_seconds);

  // The time one block lasts when played, about 23220 us; a fill that takes longer than this would
  // come too late.
  const double block_us = 1e6 * block_frames / rate_hz;
  for (const double rate : {0.5, 0.75, 1.5}) {
    std::vector<double> times;
    const auto t0 = std::chrono::steady_clock::now();
    // Only the times matter here; the stretched sound is dropped.
    stretched(whole, rate, &times);
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double sum = 0;
    for (double t : times) sum += t;
    std::printf(
        "audio thread at %3.0f %%: %zu blocks of %d frames (%.1f ms each): median %.0f us, p99 %.0f us, max %.0f us; "
        "load %.1f %% on average, %.1f %% at p99; whole song in %.2f s\n",
        rate * 100, times.size(), block_frames, block_us / 1000, percentile(times, 0.5), percentile(times, 0.99),
        percentile(times, 1.0), 100 * sum / static_cast<double>(times.size()) / block_us,
        100 * percentile(times, 0.99) / block_us, total);
  }

  // Tones of 100 ms every 0.37 s from 1 s on, in 4 s of silence.
  const std::vector<double> tones_ms = {1000, 1370, 1740, 2110, 2480, 2850, 3220};
  std::vector<std::int16_t> click(4 * rate_hz * channels, 0);
  for (const double at_ms : tones_ms)
    for (int i = 0, at = static_cast<int>(at_ms * rate_hz / 1000); i < rate_hz / 10; ++i)
    for (int i = 0; i < rate_hz / 10; ++i)
      click[2 * (at + i)] = click[2 * (at + i) + 1] = static_cast<std::int16_t>(16000 * std::sin(i * 0.1));
  // This stretcher is started but never filled; it only serves to read the look-ahead.
  engine::TimeStretch probe(rate_hz, channels);
  probe.start(click.data(), click.size() / channels, 0, 0.75);
  std::printf("stretcher look-ahead: %d frames (%.1f ms of input, read ahead from the decoded song)\n",
              probe.look_ahead_frames(), 1000.0 * probe.look_ahead_frames() / rate_hz);
  for (const double rate : {0.5, 0.75, 1.5}) {
    const std::vector<std::int16_t> out = stretched(click, rate, nullptr);
    // The search position carries over from tone to tone and only moves forward, so each tone is
    // looked for after the one before.
    std::size_t onset = 0;
    for (const double at_ms : tones_ms) {
      while (onset < out.size() / channels && std::abs(out[2 * onset]) < 2000) ++onset;
      // The rate divides the input time: a tone at 1000 ms is due at 1333.3 ms at 75 %. A positive
      // difference means it comes late.
      const double expected_ms = at_ms / rate, heard_ms = 1000.0 * static_cast<double>(onset) / rate_hz;
      std::printf("tone at %3.0f %%: due at %.1f ms, comes at %.1f ms: %+.1f ms\n", rate * 100, expected_ms, heard_ms,
                  heard_ms - expected_ms);
      // A tone lasts 0.1 / rate seconds and the next starts 0.37 / rate after it, so this lands in
      // the silence between: at 50 %, 400 ms on, past a 200 ms tone and before the next at 740 ms.
      onset += static_cast<std::size_t>(0.2 / rate * rate_hz);  // past this tone
    }
  }

  // The extract: 8 s from 30 s in.
  const auto from = static_cast<std::size_t>(30 * rate_hz) * channels, length = std::size_t(8 * rate_hz) * channels;
  // Both offsets are in samples and whole frames, so the extract starts on a left sample. The song
  // has to last at least 38 s.
  const std::vector<std::int16_t> extract(whole.begin() + static_cast<long>(from),
                                          whole.begin() + static_cast<long>(from + length));
  const std::vector<std::int16_t> slow = stretched(extract, 0.75, nullptr);
  write_wav(folder + "/extract-100.wav", extract);
  write_wav(folder + "/extract-75.wav", slow);
  const double original_pitch = pitch_hz(extract), slow_pitch = pitch_hz(slow);
  std::printf("extract: %s/extract-100.wav and extract-75.wav\n", folder.c_str());
  // The last figure is 1 when the slow extract is exactly 1/0.75 as long, 10.667 s for 8 s.
  std::printf("extract length: %.3f s at 100 %%, %.3f s at 75 %% (%.4f of 1/0.75)\n",
              static_cast<double>(extract.size() / channels) / rate_hz,
              static_cast<double>(slow.size() / channels) / rate_hz,
              static_cast<double>(slow.size()) / static_cast<double>(extract.size()) * 0.75);
  std::printf("extract pitch: %.2f Hz at 100 %%, %.2f Hz at 75 %% (%+.2f %%)\n", original_pitch, slow_pitch,
              100 * (slow_pitch / original_pitch - 1));
  // The mixer is closed before SDL, whose audio it runs on.
  Mix_CloseAudio();
  SDL_Quit();
  return 0;
}
