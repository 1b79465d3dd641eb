#include "engine/time_stretch.hpp"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace engine {
namespace {
// Input is converted and fed in blocks of this many sample frames.
constexpr std::size_t feed_frames = 2048;
}  // namespace

struct TimeStretch::Impl {
  soundtouch::SoundTouch stretcher;
  int channels;
  const std::int16_t* samples = nullptr;
  std::size_t frames = 0, next_frame = 0;
  // The stretched sound's length, and how much of it has been handed out.
  std::size_t length = 0, handed_out = 0;
  double rate = 1;
  bool flushed = false;
  std::atomic<bool> done{true};  // read by the frame thread while the audio thread plays
  std::vector<float> in, out;

  Impl(int sample_rate, int channel_count) : channels(channel_count) {
    stretcher.setSampleRate(static_cast<unsigned>(sample_rate));
    stretcher.setChannels(static_cast<unsigned>(channel_count));
    // The quick seek finds the overlap a few times faster for a loss nobody hears in music
    // under a step chart: the audio thread keeps its margin on slow machines.
    stretcher.setSetting(SETTING_USE_QUICKSEEK, 1);
    // Sized once: the audio thread allocates nothing.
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
  s.flushed = false;
  s.done = s.length == 0;
}

std::size_t TimeStretch::fill(std::int16_t* out, std::size_t frames) {
  Impl& s = *impl_;
  const auto channels = static_cast<std::size_t>(s.channels);
  std::size_t written = 0;
  while (written < frames && !s.done) {
    if (s.handed_out >= s.length) {
      s.done = true;
      break;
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
        s.done = true;
      }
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
