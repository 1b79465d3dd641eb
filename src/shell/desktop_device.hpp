#pragma once
// The device services on a desktop machine, doing the real work: the storage root is a
// folder of the user's, pictures are scaled with the engine, both players are the
// engine's streamed players, vibration rumbles a connected controller, toasts are drawn
// over the screen and the password is kept by the credential store.
#include <memory>
#include <string>

#include "shell/credential_store.hpp"
#include "shell/device.hpp"

namespace engine {
class Engine;
}

namespace shell {

class DesktopDevice : public Device {
 public:
  DesktopDevice(engine::Engine& engine, std::string storage_root, std::unique_ptr<CredentialStore> credentials);

  std::string android_get_sd() override { return storage_root_; }
  bool android_checkPermissions() override { return true; }
  void android_requestPermissions() override {}
  void android_setLandscape() override;
  void android_setPortrait() override;
  void android_keepscreen() override;
  void android_create_nomedia() override;
  void android_clean_dir(const std::string& folder) override;
  void android_resize_image(const std::string& source, int width, int height, const std::string& name) override;

  void android_music_prepare(const std::string& file) override;
  void android_music_play(double start_ms) override;
  bool android_music_is_playing() override;
  double android_music_get_duration() override;
  double android_music_get_current_position() override;
  void android_music_stop() override;

  void android_play_sound(const std::string& file, double start_ms) override;
  void android_play_sound_dg(const std::string& file, double start_ms) override;
  void android_fadein_sound(double ms) override;
  void android_fadeout_sound(double ms) override;
  void android_stop_sound() override;

  void android_vibrate(int ms) override;
  void android_show_toast(const std::string& text) override;
  void android_open_fb(const std::string& page) override;

  void android_store_credential(const std::string& password) override;
  std::string android_read_credential() override;
  void android_clear_credential() override;

 private:
  engine::Engine& engine_;
  std::string storage_root_;
  std::unique_ptr<CredentialStore> credentials_;
};

}  // namespace shell
