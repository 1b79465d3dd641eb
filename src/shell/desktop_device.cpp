#include "shell/desktop_device.hpp"

#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "engine/image.hpp"

namespace shell {

DesktopDevice::DesktopDevice(engine::Engine& engine, std::string storage_root,
                             std::unique_ptr<CredentialStore> credentials)
    : engine_(engine), storage_root_(std::move(storage_root)), credentials_(std::move(credentials)) {
  while (storage_root_.size() > 1 && storage_root_.back() == '/') storage_root_.pop_back();
  // A storage folder named on the command line may not exist yet.
  if (!engine::directory_exists(storage_root_) && !engine::make_directories(storage_root_))
    engine::log_line("device: cannot make the storage folder " + storage_root_);
}

// The window turns with the screen shown (a portrait play screen is 540 x 960), so
// there is nothing more to fix here.
void DesktopDevice::android_setLandscape() {}
void DesktopDevice::android_setPortrait() {}

// The window keeps the screen saver off for the whole run.
void DesktopDevice::android_keepscreen() {}

void DesktopDevice::android_create_nomedia() {
  std::string marker = storage_root_ + "/Pellomira/.nomedia";
  if (!engine::file_exists(marker) && !engine::write_file_atomic(marker, ""))
    engine::log_line("device: cannot write " + marker);
}

void DesktopDevice::android_clean_dir(const std::string& folder) {
  if (!engine::clean_directory(folder)) engine::log_line("device: cannot empty " + folder);
}

void DesktopDevice::android_resize_image(const std::string& source, int width, int height, const std::string& name) {
  engine::resize_image_to_jpeg(source, width, height, storage_root_ + "/Pellomira/cache/" + name + ".jpg");
}

void DesktopDevice::android_music_prepare(const std::string& file) { engine_.audio().song().prepare(file); }
void DesktopDevice::android_music_play(double start_ms) { engine_.audio().song().play(start_ms); }
bool DesktopDevice::android_music_is_playing() { return engine_.audio().song().is_playing(); }
double DesktopDevice::android_music_get_duration() { return engine_.audio().song().duration_ms(); }
double DesktopDevice::android_music_get_current_position() { return engine_.audio().song().position_ms(); }
void DesktopDevice::android_music_stop() { engine_.audio().song().stop(); }

void DesktopDevice::android_play_sound(const std::string& file, double start_ms) {
  engine_.audio().preview().play_file(file, start_ms);
}

// The results screen's player is the same second player.
void DesktopDevice::android_play_sound_dg(const std::string& file, double start_ms) {
  engine_.audio().preview().play_file(file, start_ms);
}

void DesktopDevice::android_fadein_sound(double ms) {
  engine_.audio().preview().set_volume(0);
  engine_.audio().preview().fade_to(1, ms);
}

void DesktopDevice::android_fadeout_sound(double ms) { engine_.audio().preview().fade_to(0, ms); }
void DesktopDevice::android_stop_sound() { engine_.audio().preview().stop(); }

void DesktopDevice::android_vibrate(int ms) { engine_.host().rumble(ms); }
void DesktopDevice::android_show_toast(const std::string& text) { engine_.show_toast(text); }
void DesktopDevice::android_open_fb(const std::string& page) { engine::open_url(page); }

void DesktopDevice::android_store_credential(const std::string& password) {
  if (!credentials_->store(password)) engine::log_line("device: the password could not be kept");
}
std::string DesktopDevice::android_read_credential() { return credentials_->read(); }
void DesktopDevice::android_clear_credential() { credentials_->clear(); }

}  // namespace shell
