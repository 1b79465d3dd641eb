#pragma once
// The level choice: once the player chose single or double on the song wheel, a carousel
// of the song's charts in that style, beside the song frame an info panel (the song, the
// player's best with its rank, the world record, the chart's board with its best three),
// the chosen chart's density in the title bar, and the start: two start taps, P or the
// lower panels' practice sequence, or the end of the time limit. The lower panels together
// open the chart's board, stepped in turn they mark the song as a favourite.
//
// The song wheel owns it: the wheel moves its frames aside for it, runs it while it is
// shown and draws its parts between its own (the info panel lies under the song frame).
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "chart/note_density.hpp"
#include "engine/engine.hpp"
#include "game/game.hpp"
#include "select/board_request.hpp"
#include "select/record_request.hpp"

namespace selection {

class PanelInput;
class SongWheel;

class LevelChoice {
 public:
  // Where the carousel stands below the screen and when shown; the wheel moves it.
  static constexpr double carousel_shown = 435, carousel_hidden = 600;

  explicit LevelChoice(SongWheel& wheel) : wheel_(wheel) {}

  // The player chose a style: the start is disarmed, the song's world record and the
  // chosen chart's board are asked anew.
  void open();
  // A frame of the level choice: the chosen chart kept in the style's list, its board
  // followed, the panels read unless a window over the level choice takes them.
  void step(const PanelInput& panels);
  bool sliding() const { return level_slide_ != 0; }
  void run_level_slide();
  void stop_level_slide() { level_slide_ = 0; }
  // Takes a reply to the world record or the board; other events pass by.
  void take_reply(const engine::HttpEvent& event);
  // The end of the time limit starts the chosen chart, within the style's list.
  void start_by_time_limit();
  // The song numbers changed (the channel was read again in another order): what was read
  // of the charts belongs to other songs now.
  void forget_charts();

  // The start taps so far: 1 is armed (the next starts), 2 started.
  int start_taps() const { return start_taps_; }
  // A song is starting: the fade into it is under way.
  bool starting() const { return starting_; }
  bool board_window_open() const;
  const WorldRecord& world_record() const { return record_; }
  int record_requests() const { return requests_.requests_sent(); }
  // The chosen chart's board as the server told it.
  const ChartBoard& chart_board() const { return board_; }
  // The chosen chart's identity (its board's name); empty when its file cannot tell.
  const std::string& chart_identity();
  // The chosen chart's density as the title bar shows it; null when it has none.
  const chart::NoteDensity* density();
  // The levels of the chosen style's charts; the single ones while the level choice is not shown.
  const std::vector<std::string>& chosen_levels() const;
  // What the text cells of the carousel show at rest: -2 .. +2 around the chosen chart.
  std::string level_cell_text(int offset) const;

  // The parts the wheel draws: the info panel's text at the panel's centre, the density in
  // the title bar, the carousel at its height.
  void draw_info_panel(engine::Graphics& g, double x, double y);
  void draw_density(engine::Graphics& g, double title_y);
  void draw_carousel(engine::Graphics& g, double y);

 private:
  engine::Engine& engine() const;
  game::Game& game() const;
  void limit_chart();
  // Asks for the chosen chart's board when the chart or the judging changed since.
  void follow_board();
  void read_input(const PanelInput& panels);
  void count_favourite_sequence(const PanelInput& panels);
  bool count_practice_sequence(const PanelInput& panels);
  bool lower_panels_together(const PanelInput& panels);
  void open_board_window();
  void start_level_slide(int direction);
  void start_tap();
  // Starts the chosen chart, or opens it in practice.
  void start_song(bool practice = false);
  // Why the current song cannot be played, or empty.
  std::string start_refusal() const;
  void record_play();

  SongWheel& wheel_;
  int start_taps_ = 0;
  bool starting_ = false;
  int favourite_sequence_ = 0;
  int practice_sequence_ = 0;
  static constexpr int practice_sequence_length = 8;
  // The level slide: -1 to the right (previous level), 1 to the left (next), 0 none.
  int level_slide_ = 0, level_slide_frames_ = 0;
  WorldRecord record_;
  RecordRequest requests_;
  ChartBoard board_;
  BoardRequest board_request_;
  rules::Judging board_judging_ = rules::Judging::normal;  // of the board asked for
  // What was read of the charts shown so far, by song, style and chart.
  using ChartKey = std::tuple<int, int, int>;
  std::map<ChartKey, std::optional<chart::NoteDensity>> densities_;
  std::map<ChartKey, std::string> identities_;
};

}  // namespace selection
