/*
 * Lets code written against game::Device run with no phone behind it: actions are empty bodies,
 * queries give fixed answers, and the folder given to the constructor is the one piece of state.
 */
#pragma once
// The device of the chart tool and the benchmarks, which play without music, sound,
// storage or a network: every service does nothing and the song player never plays.
#include <string>

#include "game/device.hpp"

namespace play {

class SilentDevice : public game::Device {
 public:
  // The path comes back from storage_root exactly as given; it is neither checked nor created
  // here.
  explicit SilentDevice(std::string root) : root_(std::move(root)) {}
  std::string storage_root() override { return root_; }
  // Permission counts as granted, because the request below does nothing and a caller waiting for
  // its result would get no further.
  bool has_storage_permission() override { return true; }
  void request_storage_permission() override {}
  void set_landscape() override {}
  void set_portrait() override {}
  void keep_screen_on() override {}
  void mark_no_media() override {}
  void empty_folder(const std::string&) override {}
  void save_resized_jpeg(const std::string&, int, int, const std::string&) override {}
  std::string song_failure() override { return ""; }
  void prepare_song(const std::string&) override {}
  void play_song(double, double) override {}
  // Stays false even after play_song, with duration and position at 0, so time cannot be taken
  // from the song here.
  bool song_playing() override { return false; }
  double song_duration_ms() override { return 0; }
  double song_position_ms() override { return 0; }
  void stop_song() override {}
  void play_preview(const std::string&, double) override {}
  void play_results_music(const std::string&, double) override {}
  void fade_in_preview(double) override {}
  void fade_out_preview(double) override {}
  void stop_preview() override {}
  void vibrate(int) override {}
  void show_toast(const std::string&) override {}
  void open_social_page(const std::string&) override {}
  void store_credential(const std::string&) override {}
  std::string read_credential() override { return ""; }
  void clear_credential() override {}

 private:
  std::string root_;
};

}  // namespace play
