#pragma once
// A device for tests: keeps everything in memory and records what the game asked of it.
// Storage is a real folder (the test's temporary one); the players are simple clocks the
// test moves by hand.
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
  std::vector<std::string> toasts;
  std::string credential;
  // The song player: playing from `music_start` until the test says it ended.
  bool music_playing = false;
  double music_start = -1, music_duration = 120000, music_position = 0;

  std::string storage_root() override { return root; }
  bool has_storage_permission() override { return permissions; }
  void request_storage_permission() override { calls.push_back("request_permissions"); }
  void set_landscape() override { calls.push_back("landscape"); }
  void set_portrait() override { calls.push_back("portrait"); }
  void keep_screen_on() override { calls.push_back("keepscreen"); }
  void mark_no_media() override { calls.push_back("create_nomedia"); }
  void empty_folder(const std::string& folder) override { calls.push_back("clean_dir " + folder); }
  void save_resized_jpeg(const std::string& source, int width, int height, const std::string& name) override {
    calls.push_back("resize_image " + source + " " + std::to_string(width) + "x" + std::to_string(height) + " " + name);
  }
  void prepare_song(const std::string& file) override { calls.push_back("music_prepare " + file); }
  void play_song(double start) override {
    calls.push_back("music_play " + std::to_string(start));
    music_start = start;
    music_playing = true;
  }
  bool song_playing() override { return music_playing; }
  double song_duration_ms() override { return music_duration; }
  double song_position_ms() override { return music_position; }
  void stop_song() override {
    calls.push_back("music_stop");
    music_playing = false;
  }
  void play_preview(const std::string& file, double start) override {
    calls.push_back("play_sound " + file + " " + std::to_string(start));
  }
  void play_results_music(const std::string& file, double start) override {
    calls.push_back("play_sound_dg " + file + " " + std::to_string(start));
  }
  void fade_in_preview(double ms) override { calls.push_back("fadein_sound " + std::to_string(ms)); }
  void fade_out_preview(double ms) override { calls.push_back("fadeout_sound " + std::to_string(ms)); }
  void stop_preview() override { calls.push_back("stop_sound"); }
  void vibrate(int ms) override { calls.push_back("vibrate " + std::to_string(ms)); }
  void show_toast(const std::string& text) override { toasts.push_back(text); }
  void open_social_page(const std::string& page) override { calls.push_back("open_fb " + page); }
  void store_password(const std::string& password) override { credential = password; }
  std::string read_password() override { return credential; }
  void clear_password() override { credential.clear(); }
};

}  // namespace testing_support
