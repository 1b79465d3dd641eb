#include "engine/time_stretch.hpp"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {
namespace {
// Input is converted and fed in blocks of this many sample frames.
constexpr std::size_t feed_frames = 2048;

void configure(soundtouch::SoundTouch& stretcher, int sample_rate, int channels) {
  stretcher.setSampleRate(static_cast<unsigned>(sample_rate));
  stretcher.setChannels(static_cast<unsigned>(channels));
  // The quick seek finds the overlap a few times faster for a loss nobody hears in music
  // under a step chart: the audio thread keeps its margin on slow machines.
  stretcher.setSetting(SETTING_USE_QUICKSEEK, 1);
  // Short pieces at every rate (the stretcher would choose longer ones at slow rates): a
  // step's sound stays within a few milliseconds of its time, which counts for more under a
  // chart than the smoothness of long notes.
  stretcher.setSetting(SETTING_SEQUENCE_MS, 40);
  stretcher.setSetting(SETTING_SEEKWINDOW_MS, 15);
  stretcher.setSetting(SETTING_OVERLAP_MS, 8);
}

// Where the stretcher puts a sound against where the rate puts it (its time over the rate),
// in output frames; negative when it comes early. The stretcher lets the start of a stream
// through at about its own speed, so what follows comes that much off, by tens of
// milliseconds that differ with the rate, which the song offset cannot make up for at every
// rate. Measured once for each rate, as the mean over tones in silence fed as the song is
// (each sound lands within a piece's length of the mean).
long measured_offset(int sample_rate, double rate) {
  static std::mutex lock;
  static std::map<std::pair<int, long>, long> known;
  const std::lock_guard<std::mutex> guard(lock);
  const std::pair<int, long> key{sample_rate, std::lround(rate * 1000)};
  if (auto found = known.find(key); found != known.end()) return found->second;

  soundtouch::SoundTouch stretcher;
  configure(stretcher, sample_rate, 1);
  stretcher.setTempo(rate);
  const std::size_t ch = 1;
  const auto hz = static_cast<std::size_t>(sample_rate);
  // Tones of 50 ms every 0.23 s from 0.3 s on: their places fall on every part of a piece.
  // One channel: the stretcher places the pieces of every channel alike, and the
  // measurement takes half the time.
  constexpr int tones = 6;
  const std::size_t first_tone = hz * 3 / 10, spacing = hz * 23 / 100, tone_length = hz / 20;
  const std::size_t total = first_tone + tones * spacing + hz / 2;
  std::vector<float> in(total * ch, 0.0f), out;
  for (int t = 0; t < tones; ++t)
    for (std::size_t i = 0; i < tone_length; ++i)
      for (std::size_t c = 0; c < ch; ++c)
        in[(first_tone + t * spacing + i) * ch + c] = 0.5f * static_cast<float>(std::sin(0.1 * static_cast<double>(i)));
  std::vector<float> block(feed_frames * ch);
  const auto receive = [&] {
    while (const unsigned got = stretcher.receiveSamples(block.data(), feed_frames))
      out.insert(out.end(), block.begin(), block.begin() + got * ch);
  };
  for (std::size_t from = 0; from < total; from += feed_frames) {
    stretcher.putSamples(in.data() + from * ch, static_cast<unsigned>(std::min(feed_frames, total - from)));
    receive();
  }
  stretcher.flush();
  receive();
  // The first loud frame from `from` on.
  const auto onset = [&](const std::vector<float>& sound, std::size_t from) {
    while (from * ch < sound.size() && std::abs(sound[from * ch]) < 0.06f) ++from;
    return from;
  };
  double sum = 0;
  std::size_t heard = 0, due = 0;
  for (int t = 0; t < tones; ++t) {
    due = onset(in, due);
    heard = onset(out, heard);
    sum += static_cast<double>(heard) - static_cast<double>(due) / rate;
    due += spacing / 2;
    heard += static_cast<std::size_t>(static_cast<double>(spacing) / 2 / rate);
  }
  const long offset = std::lround(sum / tones);
  known.emplace(key, offset);
  return offset;
}

}  // namespace

struct TimeStretch::Impl {
  soundtouch::SoundTouch stretcher;
  int channels, sample_rate;
  const std::int16_t* samples = nullptr;
  std::size_t frames = 0, next_frame = 0;
  // The stretched sound's length, and how much of it has been handed out.
  std::size_t length = 0, handed_out = 0;
  // What puts the stretcher's sound where the rate puts it: silence before it, or the
  // stretcher's first output passed over.
  std::size_t silence_left = 0, skip_left = 0;
  bool placed = false;  // the two above are set, on the audio thread's first fill
  double rate = 1;
  bool flushed = false;
  std::atomic<bool> done{true};  // read by the frame thread while the audio thread plays
  std::vector<float> in, out;

  Impl(int rate_hz, int channel_count) : channels(channel_count), sample_rate(rate_hz) {
    configure(stretcher, sample_rate, channels);
    // Sized once: while it plays the audio thread allocates nothing (but for the one
    // measurement at a rate not played before).
    in.resize(feed_frames * static_cast<std::size_t>(channel_count));
    out.resize(feed_frames * static_cast<std::size_t>(channel_count));
  }

  void feed() {
    const std::size_t count = std::min(feed_frames, frames - next_frame);
    const std::int16_t* from = samples + next_frame * static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < count * static_cast<std::size_t>(channels); ++i) in[i] = from[i] / 32768.0f;
    stretcher.putSamples(in.data(), static_cast<unsigned>(count));
    next_frame += count;
  }
};

TimeStretch::TimeStretch(int sample_rate, int channels) : impl_(std::make_unique<Impl>(sample_rate, channels)) {}
TimeStretch::~TimeStretch() = default;

void TimeStretch::start(const std::int16_t* samples, std::size_t frames, std::size_t first_frame, double rate) {
  Impl& s = *impl_;
  s.stretcher.clear();
  s.stretcher.setTempo(rate);
  s.samples = samples;
  s.frames = frames;
  s.next_frame = std::min(first_frame, frames);
  s.rate = rate;
  s.length = static_cast<std::size_t>(std::llround(static_cast<double>(frames - s.next_frame) / rate));
  s.handed_out = 0;
  s.placed = false;
  s.flushed = false;
  s.done = s.length == 0;
}

std::size_t TimeStretch::fill(std::int16_t* out, std::size_t frames) {
  Impl& s = *impl_;
  const auto channels = static_cast<std::size_t>(s.channels);
  std::size_t written = 0;
  if (!s.placed) {
    // On the audio thread: the first measurement at a rate takes a few milliseconds, well
    // within the block of sound it is asked for.
    const long offset = measured_offset(s.sample_rate, s.rate);
    s.silence_left = offset < 0 ? static_cast<std::size_t>(-offset) : 0;
    s.skip_left = offset > 0 ? static_cast<std::size_t>(offset) : 0;
    s.placed = true;
  }
  while (written < frames && !s.done) {
    if (s.handed_out >= s.length) {
      s.done = true;
      break;
    }
    if (s.silence_left > 0) {
      const std::size_t quiet = std::min({frames - written, s.silence_left, s.length - s.handed_out});
      std::fill(out + written * channels, out + (written + quiet) * channels, std::int16_t{0});
      written += quiet;
      s.handed_out += quiet;
      s.silence_left -= quiet;
      continue;
    }
    if (s.stretcher.numSamples() == 0) {
      if (s.next_frame < s.frames) {
        s.feed();
      } else if (!s.flushed) {
        // The end of the sound: what the stretcher still holds comes out (with some silence
        // of its own after it, which the sound's length stops short of).
        s.stretcher.flush();
        s.flushed = true;
      } else {
        // Run dry short of the length (by what was passed over at the start): silence
        // keeps the sound's end where the rate puts it.
        s.silence_left = s.length - s.handed_out;
      }
      continue;
    }
    if (s.skip_left > 0) {
      s.skip_left -= s.stretcher.receiveSamples(s.out.data(), static_cast<unsigned>(std::min(s.skip_left, feed_frames)));
      continue;
    }
    const std::size_t want = std::min({frames - written, s.length - s.handed_out, feed_frames});
    const std::size_t got = s.stretcher.receiveSamples(s.out.data(), static_cast<unsigned>(want));
    for (std::size_t i = 0; i < got * channels; ++i) {
      const float v = std::clamp(s.out[i], -1.0f, 1.0f);
      out[written * channels + i] = static_cast<std::int16_t>(std::lround(v * 32767.0f));
    }
    written += got;
    s.handed_out += got;
  }
  std::fill(out + written * channels, out + frames * channels, std::int16_t{0});
  return written;
}

bool TimeStretch::finished() const { return impl_->done; }
double TimeStretch::rate() const { return impl_->rate; }
int TimeStretch::look_ahead_frames() const { return impl_->stretcher.getSetting(SETTING_INITIAL_LATENCY); }

}  // namespace engine
