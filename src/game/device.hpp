#pragma once
// The device services the game asks of the machine it runs on: storage, permissions,
// orientation, pictures, the song and preview players, vibration, toasts, the social
// page and the protected store of the kept login (the session token). Paths are absolute, times in
// milliseconds.
#include <string>

namespace game {

class Device {
 public:
  virtual ~Device() = default;

  virtual std::string storage_root() = 0;  // storage root, no trailing "/"
  virtual bool has_storage_permission() = 0;
  virtual void request_storage_permission() = 0;
  virtual void set_landscape() = 0;
  virtual void set_portrait() = 0;
  virtual void keep_screen_on() = 0;
  virtual void mark_no_media() = 0;
  virtual void empty_folder(const std::string& folder) = 0;
  // Writes the image scaled to width x height as "<cache folder>/<name>.jpg". The song
  // library calls it from several worker threads at once (never twice for one name at a
  // time); everything else here is called from the frame thread only.
  virtual void save_resized_jpeg(const std::string& source, int width, int height, const std::string& name) = 0;
  // The same copy, made without the frames waiting for it (the file appears when it is
  // written); from the frame thread.
  virtual void save_resized_jpeg_beside_frames(const std::string& source, int width, int height,
                                               const std::string& name) {
    save_resized_jpeg(source, width, height, name);
  }

  // The song player of play.
  virtual void prepare_song(const std::string& file) = 0;
  // At `rate` other than 1 (practice: 0.5 to 1.5) the song is time-stretched, its pitch
  // kept; positions stay the file's.
  virtual void play_song(double start_ms, double rate) = 0;
  void play_song(double start_ms) { play_song(start_ms, 1); }
  virtual bool song_playing() = 0;
  virtual double song_duration_ms() = 0;
  virtual double song_position_ms() = 0;
  // Why the prepared song cannot be played (its decoder's own reason), once the decoder
  // has given up on it; empty while it decodes, when it plays, and when the game plays
  // without sound.
  virtual std::string song_failure() = 0;
  virtual void stop_song() = 0;

  // The second player: previews and the results.
  virtual void play_preview(const std::string& file, double start_ms) = 0;
  virtual void play_results_music(const std::string& file, double start_ms) = 0;
  virtual void fade_in_preview(double ms) = 0;
  virtual void fade_out_preview(double ms) = 0;
  virtual void stop_preview() = 0;

  virtual void vibrate(int ms) = 0;
  virtual void show_toast(const std::string& text) = 0;
  virtual void open_social_page(const std::string& page) = 0;

  virtual void store_credential(const std::string& credential) = 0;
  virtual std::string read_credential() = 0;  // empty when none is kept
  virtual void clear_credential() = 0;
};

}  // namespace game
