#pragma once
// Decoded sound played faster or slower with its pitch kept, for practice at a rate other
// than 100 %. It reads 16-bit interleaved samples from memory and hands out the stretched
// sound in whatever amounts the sound card asks for: the song player calls fill() from the
// audio thread, never from the frame thread.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace engine {

class TimeStretch {
 public:
  TimeStretch(int sample_rate, int channels);
  ~TimeStretch();
  TimeStretch(const TimeStretch&) = delete;
  TimeStretch& operator=(const TimeStretch&) = delete;

  // Reads `frames` sample frames (all channels of one sample each) from `samples`, from
  // `first_frame` on, at `rate` (0.5 plays at half the speed). The samples stay the caller's
  // and must outlive the stretch.
  void start(const std::int16_t* samples, std::size_t frames, std::size_t first_frame, double rate);
  // Writes `frames` sample frames to `out`: the stretched sound, then silence once the
  // sound has ended. Returns how many frames were the sound's (with the moment of silence
  // that may come first: every part of the sound comes at its time over the rate).
  std::size_t fill(std::int16_t* out, std::size_t frames);
  // Every frame of the sound has been handed out.
  bool finished() const;
  double rate() const;
  // How many sample frames of input the stretcher holds back before its first output: the
  // look-ahead that the samples in memory cover, so it delays nothing that is heard.
  int look_ahead_frames() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
