#pragma once
// Sound: short effects, one looping music, and two independent streamed players (the
// song of a play and the preview/results player) with start positions, millisecond
// position and duration, and volume fades. All calls come from the frame thread; music
// files are decoded on a worker thread so the frame never waits for them.
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class Audio;

class StreamPlayer {
 public:
  ~StreamPlayer();
  // Starts decoding the file in the background; play() may follow at once.
  void prepare(const std::string& path);
  // Plays from the given position in milliseconds (negative: that much silence first), at
  // `rate` (0.5 to 1.5; other than 1 the sound is time-stretched with its pitch kept, on
  // the audio thread; 1 plays the decoded sound as it is). Positions are the file's.
  void play(double start_ms, double rate = 1);
  // prepare + play in one step.
  void play_file(const std::string& path, double start_ms);
  void stop();
  bool is_playing() const;
  double position_ms() const;
  double duration_ms() const;                 // 0 until the file is decoded (or when it cannot be)
  bool failed() const;                        // the file could not be decoded
  const std::string& failure_reason() const;  // why, once failed()
  // Volume goes from its current value to `target` (0 to 1) over `ms` milliseconds.
  void fade_to(double target, double ms);
  void set_volume(double volume);
  double volume() const;

 private:
  friend class Audio;
  struct Impl;
  explicit StreamPlayer(Audio& audio, int channel);
  std::unique_ptr<Impl> impl_;
};

class Audio {
 public:
  // `virtual_clock`: positions advance by the frame times the host reports instead of
  // by the sound card (the headless host runs frames faster or slower than real time).
  explicit Audio(bool virtual_clock);
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  bool available() const { return open_; }

  void play_effect(const std::string& path);
  void play_music(const std::string& path, bool loop);  // replaces the music playing
  void stop_music();
  bool music_playing() const;
  void stop_all();  // effects, music and both players

  StreamPlayer& song() { return *song_; }
  StreamPlayer& preview() { return *preview_; }
  // Frees the decoded sound of each player stopped and not prepared again since: a file
  // played again is decoded again (the engine calls it when a screen ends).
  void release_stopped_players();

  // Once per frame from the engine: fades, virtual clocks, finished decodes.
  void update(double frame_seconds);
  bool virtual_clock() const { return virtual_clock_; }

 private:
  friend class StreamPlayer;
  struct Effects;
  bool open_ = false;
  bool virtual_clock_;
  std::unique_ptr<Effects> effects_;
  std::unique_ptr<StreamPlayer> song_, preview_;
  std::string music_path_;
  bool music_loops_ = false;
  double music_virtual_ms_ = 0, music_virtual_length_ms_ = 0;
};

}  // namespace engine
