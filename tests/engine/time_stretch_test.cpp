// Music at another rate with its pitch kept: a tone stretched as the sound card would ask
// for it and measured (bench/engine/stretch_bench writes an extract of a song to WAV files
// and measures it the same way), each sound at its time over the rate, and the song
// player's positions at a rate.
#include "engine/time_stretch.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio.hpp"

namespace {

constexpr int rate_hz = 44100, channels = 2;

std::vector<std::int16_t> stereo_tone(double hz, double seconds) {
  const auto frames = static_cast<std::size_t>(seconds * rate_hz);
  std::vector<std::int16_t> samples(frames * channels);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate_hz)));
    samples[2 * i] = samples[2 * i + 1] = v;
  }
  return samples;
}

// The tone's frequency from its rising zero crossings over the middle of the sound (the
// first channel).
double measured_hz(const std::vector<std::int16_t>& samples) {
  const std::size_t frames = samples.size() / channels, from = frames / 10, to = frames - frames / 10;
  std::size_t first = 0, last = 0, crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (samples[2 * (i - 1)] < 0 && samples[2 * i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * static_cast<double>(rate_hz) / static_cast<double>(last - first);
}

}  // namespace

TEST(TimeStretch, AnExtractAtARateKeepsItsPitchAndLastsItsLengthOverTheRate) {
  const std::vector<std::int16_t> tone = stereo_tone(440, 4);
  const std::size_t frames = tone.size() / channels;
  const double original_hz = measured_hz(tone);
  ASSERT_NEAR(original_hz, 440, 0.5);
  struct Case {
    double rate;
    double from_seconds;
  } cases[] = {{0.75, 0}, {0.5, 1}, {1.5, 0}, {0.95, 2.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " from " + std::to_string(c.from_seconds) + " s");
    engine::TimeStretch stretch(rate_hz, channels);
    const auto first = static_cast<std::size_t>(c.from_seconds * rate_hz);
    stretch.start(tone.data(), frames, first, c.rate);
    // As the sound card asks for it: 1024 frames at a time, silence after the end.
    std::vector<std::int16_t> out, block(1024 * channels);
    std::size_t sound = 0;
    for (int k = 0; k < 2000 && !stretch.finished(); ++k) {
      sound += stretch.fill(block.data(), 1024);
      out.insert(out.end(), block.begin(), block.end());
    }
    ASSERT_TRUE(stretch.finished());
    out.resize(sound * channels);
    const double expected_frames = static_cast<double>(frames - first) / c.rate;
    EXPECT_NEAR(static_cast<double>(out.size() / channels), expected_frames, expected_frames * 0.002);
    EXPECT_NEAR(measured_hz(out), original_hz, original_hz * 0.01);
  }
}

// Each sound of the stretched song comes at its time over the rate: within the length of
// one of the stretcher's pieces, and on the mean within a few milliseconds (the song offset
// then holds at every rate).
TEST(TimeStretch, SoundsComeAtTheirTimesOverTheRate) {
  std::vector<std::int16_t> clicks(5 * rate_hz * channels, 0);
  std::vector<std::size_t> due;
  for (std::size_t at = rate_hz / 2; at + rate_hz / 2 < clicks.size() / channels; at += rate_hz * 41 / 100) {
    due.push_back(at);
    for (std::size_t i = 0; i < rate_hz / 20; ++i)
      clicks[2 * (at + i)] = clicks[2 * (at + i) + 1] = static_cast<std::int16_t>(12000 * std::sin(0.2 * static_cast<double>(i)));
  }
  for (const double rate : {0.5, 0.75, 0.95, 1.5}) {
    SCOPED_TRACE(rate);
    engine::TimeStretch stretch(rate_hz, channels);
    stretch.start(clicks.data(), clicks.size() / channels, 0, rate);
    std::vector<std::int16_t> out(static_cast<std::size_t>(static_cast<double>(clicks.size()) / rate) + 8 * 1024);
    for (std::size_t at = 0; at + 1024 * channels <= out.size(); at += 1024 * channels) stretch.fill(&out[at], 1024);
    double sum = 0;
    std::size_t heard = 0;
    for (std::size_t at : due) {
      while (heard * channels < out.size() && std::abs(out[heard * channels]) < 1500) ++heard;
      const double error_ms = (static_cast<double>(heard) - static_cast<double>(at) / rate) * 1000 / rate_hz;
      EXPECT_LT(std::abs(error_ms), 12) << "the sound due at " << at * 1000 / rate_hz << " ms of the original";
      sum += error_ms;
      heard += static_cast<std::size_t>(0.2 / rate * rate_hz);
    }
    EXPECT_LT(std::abs(sum / static_cast<double>(due.size())), 4);
  }
}

// On the virtual clock the song's position runs at the rate, silence before a negative
// start too; at 100 % it is the file's own.
TEST(StreamPlayer, PositionsRunAtTheRate) {
  engine::Audio audio(true);
  ASSERT_TRUE(audio.available());
  engine::StreamPlayer& player = audio.song();
  player.prepare(std::string(PELLOMIRA_ASSETS_DIR) + "/sounds/scoring.wav");
  for (int frame = 0; frame < 2000 && !player.failed() && player.duration_ms() == 0; ++frame) ::usleep(1000);
  ASSERT_GT(player.duration_ms(), 1500) << player.failure_reason();
  struct Case {
    double start_ms, rate, after_one_second_ms;
  } cases[] = {{200, 1, 1200}, {200, 0.75, 950}, {0, 1.5, 1500}, {-750, 0.5, -250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start_ms) + " at " + std::to_string(c.rate));
    player.play(c.start_ms, c.rate);
    for (int frame = 0; frame < 60; ++frame) audio.update(1.0 / 60.0);
    EXPECT_NEAR(player.position_ms(), c.after_one_second_ms, 1e-6);
    EXPECT_TRUE(player.is_playing());
  }
  player.stop();
}
