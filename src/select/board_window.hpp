#pragma once
// The board window over the level choice: the chosen chart's board as the game server keeps
// it (the best 50 scores with player, country, score, grade and date, and the player's own
// rank), opened with B or the panels down-left, down-left, down-right, down-right twice.
// The lower panels choose a score and the centre panel watches it: its replay comes from
// the server and plays back as a replay file does, when the player has the very song file
// it was played on. The upper panels (or B) close the window.
#include <cstdint>
#include <optional>
#include <string>

#include "game/game_object.hpp"
#include "rules/replay.hpp"

namespace selection {

class BoardWindow : public game::GameObject {
 public:
  static constexpr int shown_rows = 10;

  void create() override;
  void step() override;
  void async_http(const engine::HttpEvent& event) override;
  void draw_overlay(engine::Graphics& g) override;

  int chosen_row() const { return row_; }
  bool downloading() const { return download_ != 0; }
  void close();

 private:
  void move(int direction);
  void watch();
  // Plays the downloaded replay back, or tells the player why it cannot.
  void watch_replay(rules::Replay replay);

  int row_ = 0, first_shown_ = 0;
  int download_ = 0;  // the replay's request
  std::int64_t opened_frame_ = 0;
};

}  // namespace selection
