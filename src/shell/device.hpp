#pragma once
// The device services the game asks of the machine it runs on: storage, permissions,
// orientation, pictures, the song and preview players, vibration, toasts, the social
// page and the protected store of the player's password. Paths are absolute, times in
// milliseconds.
#include <string>

namespace shell {

class Device {
 public:
  virtual ~Device() = default;

  virtual std::string android_get_sd() = 0;  // storage root, no trailing "/"
  virtual bool android_checkPermissions() = 0;
  virtual void android_requestPermissions() = 0;
  virtual void android_setLandscape() = 0;
  virtual void android_setPortrait() = 0;
  virtual void android_keepscreen() = 0;
  virtual void android_create_nomedia() = 0;
  virtual void android_clean_dir(const std::string& folder) = 0;
  // Writes the image scaled to width x height as "<cache folder>/<name>.jpg".
  virtual void android_resize_image(const std::string& source, int width, int height, const std::string& name) = 0;

  // The song player of play.
  virtual void android_music_prepare(const std::string& file) = 0;
  virtual void android_music_play(double start_ms) = 0;
  virtual bool android_music_is_playing() = 0;
  virtual double android_music_get_duration() = 0;
  virtual double android_music_get_current_position() = 0;
  virtual void android_music_stop() = 0;

  // The second player: previews and the results.
  virtual void android_play_sound(const std::string& file, double start_ms) = 0;
  virtual void android_play_sound_dg(const std::string& file, double start_ms) = 0;
  virtual void android_fadein_sound(double ms) = 0;
  virtual void android_fadeout_sound(double ms) = 0;
  virtual void android_stop_sound() = 0;

  virtual void android_vibrate(int ms) = 0;
  virtual void android_show_toast(const std::string& text) = 0;
  virtual void android_open_fb(const std::string& page) = 0;

  virtual void android_store_credential(const std::string& password) = 0;
  virtual std::string android_read_credential() = 0;  // empty when none is kept
  virtual void android_clear_credential() = 0;
};

}  // namespace shell
