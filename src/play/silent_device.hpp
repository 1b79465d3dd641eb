#pragma once
// The device of the chart tool and the benchmarks, which play without music, sound,
// storage or a network: every service does nothing and the song player never plays.
#include <string>

#include "shell/device.hpp"

namespace play {

class SilentDevice : public shell::Device {
 public:
  explicit SilentDevice(std::string root) : root_(std::move(root)) {}
  std::string android_get_sd() override { return root_; }
  bool android_checkPermissions() override { return true; }
  void android_requestPermissions() override {}
  void android_setLandscape() override {}
  void android_setPortrait() override {}
  void android_keepscreen() override {}
  void android_create_nomedia() override {}
  void android_clean_dir(const std::string&) override {}
  void android_resize_image(const std::string&, int, int, const std::string&) override {}
  void android_music_prepare(const std::string&) override {}
  void android_music_play(double) override {}
  bool android_music_is_playing() override { return false; }
  double android_music_get_duration() override { return 0; }
  double android_music_get_current_position() override { return 0; }
  void android_music_stop() override {}
  void android_play_sound(const std::string&, double) override {}
  void android_play_sound_dg(const std::string&, double) override {}
  void android_fadein_sound(double) override {}
  void android_fadeout_sound(double) override {}
  void android_stop_sound() override {}
  void android_vibrate(int) override {}
  void android_show_toast(const std::string&) override {}
  void android_open_fb(const std::string&) override {}
  void android_store_credential(const std::string&) override {}
  std::string android_read_credential() override { return ""; }
  void android_clear_credential() override {}

 private:
  std::string root_;
};

}  // namespace play
