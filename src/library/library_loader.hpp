#pragma once
// The library loader on the first screen: checks the original tune packs by their digests,
// fetches a missing one from the game server (start-up then runs again), lists the channels,
// fills the song cache and hands over to the title screen, or on the first run to the fade
// into the tutorial.
#include <future>
#include <optional>
#include <string>

#include "engine/core/http.hpp"
#include "game/game_object.hpp"
#include "library/song_library.hpp"

namespace library {

// What the check of the packs found.
struct PackCheck {
  std::vector<bool> present;  // per pack, in the order of the table
  std::optional<size_t> first_missing() const;
};

// Examines the packs in order; a pack whose file differs from its digest is emptied, its
// message shown for a picture or music, and the packs after it wait for the next pass.
PackCheck check_original_tunes(game::Game& game);

// The message shown when a pack's picture or music differs from the released file.
std::string altered_tune_message(const std::string& what, const game::OriginalTune& tune);

// True when the pack's three files are there with their expected digests.
bool pack_intact(const game::Game& game, const game::OriginalTune& tune);

class LibraryLoader : public game::GameObject {
 public:
  void create() override;
  void async_http(const engine::HttpEvent& event) override;
  void async_dialog(const engine::DialogEvent& event) override;
  void async_unpack(const engine::UnpackEvent& event) override;
  void draw_overlay(engine::Graphics& g) override;

  bool downloading() const { return downloading_; }
  bool handed_over() const { return handed_over_; }
  // The frames until the packs are checked, -1 once they are.
  int frames_to_check() const { return check_timer_.frames_left(); }

 private:
  void check();
  void load_songs();  // lists the channels and starts filling the cache
  void install(const engine::HttpEvent& event);
  // `why`, when given, is a sentence that tells the player what went wrong.
  void ask_retry(const std::string& why = "");
  void fill_step();
  void hand_over();

  bool downloading_ = false, handed_over_ = false;
  std::optional<size_t> pack_;  // the pack being fetched
  int download_id_ = 0, unpack_id_ = 0, question_id_ = 0;
  std::future<ChannelListing> listing_;  // the channel folders, while a thread lists them
  CacheFill fill_;
  engine::Timer check_timer_{*this, [this] { check(); }};
  engine::Timer fill_timer_{*this, [this] { fill_step(); }};
};

}  // namespace library
