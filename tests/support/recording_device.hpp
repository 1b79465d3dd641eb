#pragma once
// A device for tests: keeps everything in memory and records what the game asked of it.
// Storage is a real folder (the test's temporary one); the players are simple clocks the
// test moves by hand.
#include <mutex>
#include <string>
#include <vector>

#include "game/device.hpp"

namespace testing_support {

class RecordingDevice : public game::Device {
 public:
  explicit RecordingDevice(std::string root) : root(std::move(root)) {}

  std::string root;
  bool permissions = true;
  std::vector<std::string> calls;  // one line per call, e.g. "music_play 500"
  // Banner copies are asked for from the library's worker threads.
  void record(std::string call) {
    std::lock_guard<std::mutex> lock(calls_mutex_);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> toasts;
  std::string credential;
  // The song player: playing from `music_start` until the test says it ended.
  bool music_playing = false;
  double music_start = -1, music_duration = 120000, music_position = 0;
  double music_rate = 1;  // the rate of the last play_song
  std::string music_failure;  // the decoder's reason when the test makes it fail

  std::string storage_root() override { return root; }
  bool has_storage_permission() override { return permissions; }
  void request_storage_permission() override { record("request_permissions"); }
  void set_landscape() override { record("landscape"); }
  void set_portrait() override { record("portrait"); }
  void keep_screen_on() override { record("keepscreen"); }
  void mark_no_media() override { record("create_nomedia"); }
  void empty_folder(const std::string& folder) override { record("clean_dir " + folder); }
  void save_resized_jpeg(const std::string& source, int width, int height, const std::string& name) override {
    record("resize_image " + source + " " + std::to_string(width) + "x" + std::to_string(height) + " " + name);
  }
  void prepare_song(const std::string& file) override { record("music_prepare " + file); }
  void play_song(double start, double rate) override {
    record("music_play " + std::to_string(start) + (rate == 1 ? "" : " at " + std::to_string(rate)));
    music_start = start;
    music_rate = rate;
    music_playing = true;
  }
  bool song_playing() override { return music_playing; }
  double song_duration_ms() override { return music_duration; }
  double song_position_ms() override { return music_position; }
  std::string song_failure() override { return music_failure; }
  void stop_song() override {
    record("music_stop");
    music_playing = false;
  }
  void play_preview(const std::string& file, double start) override {
    record("play_sound " + file + " " + std::to_string(start));
  }
  void play_results_music(const std::string& file, double start) override {
    record("play_sound_dg " + file + " " + std::to_string(start));
  }
  void fade_in_preview(double ms) override { record("fadein_sound " + std::to_string(ms)); }
  void fade_out_preview(double ms) override { record("fadeout_sound " + std::to_string(ms)); }
  void stop_preview() override { record("stop_sound"); }
  void vibrate(int ms) override { record("vibrate " + std::to_string(ms)); }
  void show_toast(const std::string& text) override { toasts.push_back(text); }
  void open_social_page(const std::string& page) override { record("open_fb " + page); }
  void store_credential(const std::string& kept) override { credential = kept; }
  std::string read_credential() override { return credential; }
  void clear_credential() override { credential.clear(); }

 private:
  std::mutex calls_mutex_;
};

}  // namespace testing_support
