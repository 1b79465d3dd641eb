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

// The window keeps its size and shape: a portrait play screen (540 x 960) is drawn inside
// it, letterboxed, so there is nothing to turn here.
void DesktopDevice::set_landscape() {}
void DesktopDevice::set_portrait() {}

// The window keeps the screen saver off for the whole run.
void DesktopDevice::keep_screen_on() {}

void DesktopDevice::mark_no_media() {
  std::string marker = storage_root_ + "/Pellomira/.nomedia";
  if (!engine::file_exists(marker) && !engine::write_file_atomic(marker, ""))
    engine::log_line("device: cannot write " + marker);
}

void DesktopDevice::empty_folder(const std::string& folder) {
  if (!engine::clean_directory(folder)) engine::log_line("device: cannot empty " + folder);
}

std::string DesktopDevice::cache_copy_path(const std::string& name) const {
  return storage_root_ + "/Pellomira/cache/" + name + ".jpg";
}

void DesktopDevice::save_resized_jpeg(const std::string& source, int width, int height, const std::string& name) {
  engine::resize_image_to_jpeg(source, width, height, cache_copy_path(name));
}

void DesktopDevice::save_resized_jpeg_beside_frames(const std::string& source, int width, int height,
                                                    const std::string& name) {
  engine::resize_image_to_jpeg_beside_frames(source, width, height, cache_copy_path(name));
}

void DesktopDevice::prepare_song(const std::string& file) { engine_.audio().song().prepare(file); }
void DesktopDevice::play_song(double start_ms, double rate) { engine_.audio().song().play(start_ms, rate); }
bool DesktopDevice::song_playing() { return engine_.audio().song().is_playing(); }
double DesktopDevice::song_duration_ms() { return engine_.audio().song().duration_ms(); }
double DesktopDevice::song_position_ms() { return engine_.audio().song().position_ms(); }
std::string DesktopDevice::song_failure() {
  engine::StreamPlayer& song = engine_.audio().song();
  if (!engine_.audio().available()) return "";  // no sound device: every song plays silently
  song.duration_ms();                           // takes in a decode that has ended, without waiting for one
  return song.failed() ? song.failure_reason() : "";
}
void DesktopDevice::stop_song() { engine_.audio().song().stop(); }

void DesktopDevice::play_preview(const std::string& file, double start_ms) {
  engine_.audio().preview().play_file(file, start_ms);
}

// The results screen's player is the same second player.
void DesktopDevice::play_results_music(const std::string& file, double start_ms) {
  engine_.audio().preview().play_file(file, start_ms);
}

void DesktopDevice::fade_in_preview(double ms) {
  engine_.audio().preview().set_volume(0);
  engine_.audio().preview().fade_to(1, ms);
}

void DesktopDevice::fade_out_preview(double ms) { engine_.audio().preview().fade_to(0, ms); }
void DesktopDevice::stop_preview() { engine_.audio().preview().stop(); }

void DesktopDevice::vibrate(int ms) { engine_.host().rumble(ms); }
void DesktopDevice::show_toast(const std::string& text) { engine_.show_toast(text); }
void DesktopDevice::open_social_page(const std::string& page) { engine::open_url(page); }

void DesktopDevice::store_credential(const std::string& credential) {
  if (!credentials_->store(credential)) engine::log_line("device: the login could not be kept");
}
std::string DesktopDevice::read_credential() { return credentials_->read(); }
void DesktopDevice::clear_credential() { credentials_->clear(); }

}  // namespace shell
