#pragma once
// The device services on a desktop machine, doing the real work: the storage root is a
// folder of the user's, pictures are scaled with the engine, both players are the
// engine's streamed players, vibration rumbles a connected controller, toasts are drawn
// over the screen and the kept login is held by the credential store.
#include <memory>
#include <string>

#include "game/device.hpp"
#include "shell/credential_store.hpp"

namespace engine {
class Engine;
}

namespace shell {

class DesktopDevice : public game::Device {
 public:
  DesktopDevice(engine::Engine& engine, std::string storage_root, std::unique_ptr<CredentialStore> credentials);

  std::string storage_root() override { return storage_root_; }
  bool has_storage_permission() override { return true; }
  void request_storage_permission() override {}
  void set_landscape() override;
  void set_portrait() override;
  void keep_screen_on() override;
  void mark_no_media() override;
  void empty_folder(const std::string& folder) override;
  void save_resized_jpeg(const std::string& source, int width, int height, const std::string& name) override;
  void save_resized_jpeg_beside_frames(const std::string& source, int width, int height,
                                       const std::string& name) override;

  void prepare_song(const std::string& file) override;
  void play_song(double start_ms, double rate) override;
  bool song_playing() override;
  double song_duration_ms() override;
  double song_position_ms() override;
  std::string song_failure() override;
  void stop_song() override;

  void play_preview(const std::string& file, double start_ms) override;
  void play_results_music(const std::string& file, double start_ms) override;
  void fade_in_preview(double ms) override;
  void fade_out_preview(double ms) override;
  void stop_preview() override;

  void vibrate(int ms) override;
  void show_toast(const std::string& text) override;
  void open_social_page(const std::string& page) override;

  void store_credential(const std::string& credential) override;
  std::string read_credential() override;
  void clear_credential() override;

 private:
  std::string cache_copy_path(const std::string& name) const;  // "<cache folder>/<name>.jpg"
  engine::Engine& engine_;
  std::string storage_root_;
  std::unique_ptr<CredentialStore> credentials_;
};

}  // namespace shell
