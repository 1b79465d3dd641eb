#pragma once
// A device for tests: keeps everything in memory and records what the game asked of it.
// Storage is a real folder (the test's temporary one); the players are simple clocks the
// test moves by hand.
#include <string>
#include <vector>

#include "shell/device.hpp"

namespace testing_support {

class RecordingDevice : public shell::Device {
 public:
  explicit RecordingDevice(std::string storage_root) : storage_root(std::move(storage_root)) {}

  std::string storage_root;
  bool permissions = true;
  std::vector<std::string> calls;  // one line per call, e.g. "music_play 500"
  std::vector<std::string> toasts;
  std::string credential;
  // The song player: playing from `music_start` until the test says it ended.
  bool music_playing = false;
  double music_start = -1, music_duration = 120000, music_position = 0;

  std::string android_get_sd() override { return storage_root; }
  bool android_checkPermissions() override { return permissions; }
  void android_requestPermissions() override { calls.push_back("request_permissions"); }
  void android_setLandscape() override { calls.push_back("landscape"); }
  void android_setPortrait() override { calls.push_back("portrait"); }
  void android_keepscreen() override { calls.push_back("keepscreen"); }
  void android_create_nomedia() override { calls.push_back("create_nomedia"); }
  void android_clean_dir(const std::string& folder) override { calls.push_back("clean_dir " + folder); }
  void android_resize_image(const std::string& source, int width, int height, const std::string& name) override {
    calls.push_back("resize_image " + source + " " + std::to_string(width) + "x" + std::to_string(height) + " " + name);
  }
  void android_music_prepare(const std::string& file) override { calls.push_back("music_prepare " + file); }
  void android_music_play(double start) override {
    calls.push_back("music_play " + std::to_string(start));
    music_start = start;
    music_playing = true;
  }
  bool android_music_is_playing() override { return music_playing; }
  double android_music_get_duration() override { return music_duration; }
  double android_music_get_current_position() override { return music_position; }
  void android_music_stop() override {
    calls.push_back("music_stop");
    music_playing = false;
  }
  void android_play_sound(const std::string& file, double start) override {
    calls.push_back("play_sound " + file + " " + std::to_string(start));
  }
  void android_play_sound_dg(const std::string& file, double start) override {
    calls.push_back("play_sound_dg " + file + " " + std::to_string(start));
  }
  void android_fadein_sound(double ms) override { calls.push_back("fadein_sound " + std::to_string(ms)); }
  void android_fadeout_sound(double ms) override { calls.push_back("fadeout_sound " + std::to_string(ms)); }
  void android_stop_sound() override { calls.push_back("stop_sound"); }
  void android_vibrate(int ms) override { calls.push_back("vibrate " + std::to_string(ms)); }
  void android_show_toast(const std::string& text) override { toasts.push_back(text); }
  void android_open_fb(const std::string& page) override { calls.push_back("open_fb " + page); }
  void android_store_credential(const std::string& password) override { credential = password; }
  std::string android_read_credential() override { return credential; }
  void android_clear_credential() override { credential.clear(); }
};

}  // namespace testing_support
