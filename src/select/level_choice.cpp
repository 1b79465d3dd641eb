#include "select/level_choice.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>

#include "chart/text_conventions.hpp"
#include "engine/core/log.hpp"
#include "game/settings_file.hpp"
#include "library/song_files.hpp"
#include "library/song_library.hpp"
#include "select/board_window.hpp"
#include "select/command_window.hpp"
#include "select/panel_input.hpp"
#include "select/song_wheel.hpp"
#include "select/stepping.hpp"
#include "select/style_buttons.hpp"
#include "ui/fade.hpp"

namespace selection {
namespace {

// The seven cells of the level carousel at rest, for list positions -3 .. +3 around the
// chosen chart; the outermost two are hidden.
struct Cell {
  double x, w, h, alpha;
};
constexpr std::array<Cell, 7> rest_cells{{{289, 43, 48, 0},
                                          {337, 43, 48, 1},
                                          {398, 66, 76, 1},
                                          {480, 87, 100, 1},
                                          {562, 66, 76, 1},
                                          {623, 43, 48, 1},
                                          {672, 43, 48, 0}}};
constexpr int level_slide_length = 11;  // frames: the centre cell moves 82 px at 8 px a frame

// What `read` tells of the chosen chart, read once per song, style and chart into `known`.
template <class Value, class Read>
const Value& of_chosen_chart(game::Game& game, std::map<std::tuple<int, int, int>, Value>& known, Read read) {
  const game::Selection& s = game.selection;
  const auto key = std::make_tuple(s.song, static_cast<int>(s.style), s.chart);
  auto found = known.find(key);
  if (found == known.end())
    found = known
                .emplace(key, read(game, static_cast<std::size_t>(s.song), s.style,
                                   static_cast<std::size_t>(std::max(0, s.chart))))
                .first;
  return found->second;
}

}  // namespace

engine::Engine& LevelChoice::engine() const { return wheel_.engine(); }

game::Game& LevelChoice::game() const { return engine().context<game::Game>(); }

const std::vector<std::string>& LevelChoice::chosen_levels() const {
  const chart::Levels& levels = wheel_.levels();
  return game().selection.style == game::Style::double_play && wheel_.level_carousel_shown() ? levels.double_levels
                                                                                             : levels.single_levels;
}

std::string LevelChoice::level_cell_text(int offset) const {
  const std::vector<std::string>& levels = chosen_levels();
  if (levels.empty()) return "";
  return levels[static_cast<std::size_t>(wrap(game().selection.chart + offset, static_cast<int>(levels.size())))];
}

void LevelChoice::open() {
  game::Game& g = game();
  start_taps_ = 0;
  engine().play_sound("cue_selected");
  record_.state = WorldRecord::State::asking;
  requests_.send(engine().http(), g.paths.server,
                 g.song_table.songs[static_cast<std::size_t>(g.selection.song)].digest);
  board_ = ChartBoard{};
  follow_board();
}

void LevelChoice::forget_charts() {
  densities_.clear();
  identities_.clear();
}

const std::string& LevelChoice::chart_identity() {
  return of_chosen_chart(game(), identities_, library::chart_identity);
}

void LevelChoice::follow_board() {
  const rules::Judging judging = game().options.judging;
  const std::string& identity = chart_identity();
  // Asked once per chart and judging, answered or not; choosing the style again asks anew.
  if (identity == board_.chart && judging == board_judging_) return;
  board_judging_ = judging;
  board_request_.send(game(), identity, judging, board_);
}

void LevelChoice::take_reply(const engine::HttpEvent& event) {
  if (board_request_.take_reply(engine(), event, board_)) return;
  if (!requests_.take_reply(engine().http(), event, record_)) return;
  // The results and the play's submission read the world record from the play's state.
  if (record_.state == WorldRecord::State::held || record_.state == WorldRecord::State::none_yet) {
    game().play.records.world_record = record_.score;
  }
}

void LevelChoice::limit_chart() {
  int& chart = game().selection.chart;
  const int count = static_cast<int>(chosen_levels().size());
  chart = std::clamp(chart, 0, std::max(0, count - 1));
}

void LevelChoice::step(const PanelInput& panels) {
  limit_chart();
  follow_board();
  if (!wheel_.command_window_open() && !board_window_open()) read_input(panels);
}

void LevelChoice::read_input(const PanelInput& panels) {
  const bool leaving = wheel_.stage() == SongWheel::Stage::back_to_browsing;
  if (panels.back_pressed()) {
    if (start_taps_ > 0) {
      // Armed: the first back only disarms.
      --start_taps_;
      engine().play_sound("cue_back_first");
    } else if (!leaving) {
      wheel_.leave_level_choice();
      engine().play_sound("cue_back_second");
    } else {
      wheel_.close();
    }
    return;
  }
  if (leaving) return;
  if (engine().input().key_pressed(engine::Key{'B'}) || lower_panels_together(panels)) {
    open_board_window();
    return;
  }
  count_favourite_sequence(panels);
  if (panels.pressed(Panel::down_right)) {
    start_level_slide(1);
  } else if (panels.pressed(Panel::down_left)) {
    start_level_slide(-1);
  }
  // After the level's step: the sequence's steps move the level there and back.
  if (count_practice_sequence(panels) || engine().input().key_pressed('P')) {
    start_song(true);
    return;
  }
  const engine::Input& in = engine().input();
  if (!wheel_.song_sliding() && (panels.centre_pressed() || panels.second_centre_pressed() ||
                                 tapped(in, single_button) || tapped(in, double_button)))
    start_tap();
}

// The lower panels stepped in turn three times from the down-right one (the command
// window's sequence the other way round) mark the song as a favourite, or unmark it.
void LevelChoice::count_favourite_sequence(const PanelInput& panels) {
  const bool right = panels.pressed(Panel::down_right), left = panels.pressed(Panel::down_left);
  if (!right && !left) return;
  const bool expected = favourite_sequence_ % 2 == 0 ? right : left;
  favourite_sequence_ = expected ? favourite_sequence_ + 1 : (right ? 1 : 0);
  if (favourite_sequence_ == CommandWindow::open_sequence_length) {
    favourite_sequence_ = 0;
    wheel_.toggle_favourite();
  }
}

// The lower panels stepped twice each, twice over (down-left, down-left, down-right,
// down-right, and again), open the chart in practice.
bool LevelChoice::count_practice_sequence(const PanelInput& panels) {
  const bool right = panels.pressed(Panel::down_right), left = panels.pressed(Panel::down_left);
  if (!right && !left) return false;
  const bool expected = (practice_sequence_ / 2) % 2 == 0 ? left : right;
  practice_sequence_ = expected ? practice_sequence_ + 1 : (left ? 1 : 0);
  if (practice_sequence_ < practice_sequence_length) return false;
  practice_sequence_ = 0;
  return true;
}

// Both lower panels down together (a jump on a mat, Z and C on the keyboard) open the
// chart's board. The first of two panels that came down a frame or more apart has already
// stepped the level: it steps back, so the board is the chosen chart's.
bool LevelChoice::lower_panels_together(const PanelInput& panels) {
  const bool left = panels.pressed(Panel::down_left), right = panels.pressed(Panel::down_right);
  if (left && right) return true;
  if (left && panels.held(Panel::down_right)) {
    start_level_slide(-1);
    return true;
  }
  if (right && panels.held(Panel::down_left)) {
    start_level_slide(1);
    return true;
  }
  return false;
}

bool LevelChoice::board_window_open() const { return wheel_.screen().exists<BoardWindow>(); }

void LevelChoice::open_board_window() {
  if (board_window_open()) return;
  start_taps_ = 0;
  engine().play_sound("cue_selected");
  wheel_.screen().create<BoardWindow>();
}

void LevelChoice::start_level_slide(int direction) {
  const int count = static_cast<int>(chosen_levels().size());
  start_taps_ = 0;
  game().selection.chart = wrap(game().selection.chart + direction, count);
  level_slide_ = direction;
  level_slide_frames_ = 0;  // a press during a slide starts it again from rest
  engine().play_sound("cue_level_change");
}

void LevelChoice::run_level_slide() {
  if (++level_slide_frames_ >= level_slide_length) level_slide_ = 0;
}

void LevelChoice::start_tap() {
  ++start_taps_;
  engine().play_sound("cue_level_selected");
  if (start_taps_ >= 2) start_song();
}

void LevelChoice::start_by_time_limit() {
  limit_chart();
  start_song();
}

std::string LevelChoice::start_refusal() const {
  const chart::SongTable& table = game().song_table;
  const std::string& music = table.songs[static_cast<std::size_t>(game().selection.song)].music;
  return library::check_music(music, game().paths.channels_folder()).reason();  // empty when it may be played
}

void LevelChoice::start_song(bool practice) {
  const std::string refusal = start_refusal();
  if (!refusal.empty()) {
    engine::log_line("selection: " + refusal);
    game().device.show_toast(refusal);
    start_taps_ = 0;
    return;
  }
  starting_ = true;
  const game::Selection& s = game().selection;
  engine::log_line(std::string("selection: starting ") + (practice ? "practice of " : "") +
                   game().song_table.songs[static_cast<std::size_t>(s.song)].title + ", " +
                   (s.style == game::Style::single ? "single" : "double") + " chart " + std::to_string(s.chart));
  engine().play_sound("cue_start");
  wheel_.stop_preview();
  game().play.run.practice = practice;
  if (!practice) record_play();  // a practice is not a play of the song
  // Into the chart loading, or into the tutorial while it has never been played to its end.
  ui::Fade::start(wheel_.screen(),
                  game().settings.tutorial_done ? game::screens::chart_loading : game::screens::tutorial);
}

void LevelChoice::record_play() {
  game::Game& g = game();
  const std::string& digest = g.song_table.songs[static_cast<std::size_t>(g.selection.song)].digest;
  if (digest.empty()) return;
  game::SongRecord& record = g.player_songs.records[digest];
  ++record.plays;
  record.last_played = static_cast<std::int64_t>(std::time(nullptr));
  if (!game::write_song_record(g, digest)) engine::log_line("selection: cannot write the song's plays to settings.dat");
}

void LevelChoice::draw_info_panel(engine::Graphics& g, double x, double y) {
  engine::Engine& e = engine();
  const game::Game& gm = game();
  const chart::SongTable& table = gm.song_table;
  const auto song = static_cast<std::size_t>(gm.selection.song);
  const bool single = gm.selection.style == game::Style::single;
  const engine::Font& label_font = e.font("font_text_bold");
  const engine::Font& value_font = e.font("font_text");
  std::string world;
  switch (record_.state) {
    case WorldRecord::State::asking: world = "asking..."; break;
    case WorldRecord::State::none_yet: world = "no record yet"; break;
    case WorldRecord::State::held:
      world = chart::string_thousand(record_.score, ".") + (record_.holder.empty() ? "" : " (" + record_.holder + ")");
      break;
    case WorldRecord::State::unknown:
      // Nothing heard from the server since the wheel opened: there is no number to show.
      world = gm.play.records.world_record > 0 ? chart::string_thousand(gm.play.records.world_record, ".")
                                               : "not available";
      break;
  }
  // The chart's own best, with its place on the chart's board when it has one.
  const double best = gm.player_songs.chart_best({table.songs[song].digest, gm.selection.style, gm.selection.chart});
  std::string my_best = chart::string_thousand(best, ".");
  if (board_.state == ChartBoard::State::held && board_.board.own)
    my_best += "  (rank " + std::to_string(board_.board.own_rank) + ")";
  const std::array<std::pair<const char*, std::string>, 5> lines{{
      {"Song", table.songs[song].title},
      {"Artist", table.songs[song].artist},
      {"BPM", chart::write_number(std::abs(table.songs[song].bpm))},
      {"My Best", my_best},
      {"World Best", world},
  }};
  // Single and double read alike; only the labels' colour tells them apart. The panel of
  // double play sits beside the song frame's right edge, so its text starts further in.
  const double left = x - (single ? 210 : 180);
  const engine::Color label_colour = engine::Color::rgb(single ? 0xFFFF00 : 0xFF6060);
  y -= 96;
  for (const auto& [label, value] : lines) {
    const std::string text = std::string(label) + ":";
    g.draw_text(label_font, left, y, text, engine::HAlign::left, engine::VAlign::middle, label_colour);
    g.draw_text(value_font, left + g.text_width(label_font, text) + 10, y, value, engine::HAlign::left,
                engine::VAlign::middle);
    y += 30;
  }
  // The chart's board: its best three, in smaller type under a line.
  g.draw_rect({left, y - 11, left + 390, y - 10}, label_colour, 0.5);
  const engine::Font& small = e.font("font_small");
  y += 6;
  if (board_.state != ChartBoard::State::held || board_.board.rows.empty()) {
    const char* state = board_.state == ChartBoard::State::asking  ? "Board: asking..."
                        : board_.state == ChartBoard::State::held ? "Board: no scores yet"
                                                                  : "Board: not available";
    g.draw_text(small, left, y, state, engine::HAlign::left, engine::VAlign::middle, engine::white, 0.9);
    return;
  }
  for (std::size_t k = 0; k < std::min<std::size_t>(3, board_.board.rows.size()); ++k, y += 22) {
    const online::BoardRow& row = board_.board.rows[k];
    g.draw_text(small, left, y, std::to_string(k + 1) + ".", engine::HAlign::left, engine::VAlign::middle, label_colour);
    g.draw_text(small, left + 24, y, row.user_id, engine::HAlign::left, engine::VAlign::middle);
    g.draw_text(small, left + 250, y, chart::string_thousand(row.score, "."), engine::HAlign::right,
                engine::VAlign::middle);
    g.draw_text(small, left + 262, y, row.grade, engine::HAlign::left, engine::VAlign::middle);
    g.draw_text(small, left + 300, y, row.date, engine::HAlign::left, engine::VAlign::middle, engine::white, 0.7);
  }
}

const chart::NoteDensity* LevelChoice::density() {
  const std::optional<chart::NoteDensity>& found = of_chosen_chart(game(), densities_, library::chart_density);
  return found ? &*found : nullptr;
}

// The chosen chart's notes per second over the song, in the title bar: a bar per part of
// the song, the peak and the length beside them.
void LevelChoice::draw_density(engine::Graphics& g, double title_y) {
  const chart::NoteDensity* shown = density();
  if (!shown || shown->per_second.empty()) return;
  engine::Engine& e = engine();
  constexpr double left = 262, width = 330, bottom_gap = 8, height = 30;
  const double bottom = title_y + height / 2 - bottom_gap / 2 + 2;
  double highest = 1;
  for (double v : shown->per_second) highest = std::max(highest, v);
  const double bar = width / static_cast<double>(shown->per_second.size());
  const engine::Color colour =
      game().selection.style == game::Style::single ? engine::Color{255, 214, 60} : engine::Color{255, 80, 80};
  g.draw_rect({left, bottom, left + width, bottom + 1}, engine::white, 0.35);
  for (std::size_t k = 0; k < shown->per_second.size(); ++k) {
    if (shown->per_second[k] <= 0) continue;
    const double h = std::max(1.0, shown->per_second[k] / highest * height);
    const double x = left + static_cast<double>(k) * bar;
    g.draw_rect({x, bottom - h, x + bar - 1, bottom}, colour, 0.9);
  }
  const int seconds = static_cast<int>(std::lround(shown->length_seconds));
  const std::string text = "peak " + chart::write_number(shown->peak) + "/s   " + std::to_string(seconds / 60) + ":" +
                           (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60);
  g.draw_text(e.font("font_small"), 700, title_y, text, engine::HAlign::right, engine::VAlign::middle);
}

void LevelChoice::draw_carousel(engine::Graphics& g, double y) {
  if (y >= carousel_hidden) return;
  engine::Engine& e = engine();
  const std::vector<std::string>& levels = chosen_levels();
  if (levels.empty()) return;
  const engine::Sprite& cell = e.sprite("wheel_level_cell");
  const int frame = game().selection.style == game::Style::double_play ? 1 : 0;
  // During a slide each cell moves from the place of its neighbour towards its own: the
  // chosen chart has changed already, the cells catch up.
  const double t = level_slide_ == 0 ? 1 : double(level_slide_frames_) / level_slide_length;
  for (int i = 0; i < 7; ++i) {
    const Cell& to = rest_cells[static_cast<std::size_t>(i)];
    const int from_index = std::clamp(i + level_slide_, 0, 6);
    const Cell& from = rest_cells[static_cast<std::size_t>(from_index)];
    const double x = from.x + (to.x - from.x) * t, w = from.w + (to.w - from.w) * t, h = from.h + (to.h - from.h) * t;
    const double alpha = from.alpha + (to.alpha - from.alpha) * t;
    if (alpha <= 0) continue;
    g.draw_sprite(cell, frame, x, y, {.xscale = w / 88, .yscale = h / 100, .alpha = alpha});
  }
  if (level_slide_ != 0) return;
  const char* fonts[3] = {"font_level_small", "font_level_middle", "font_level_large"};
  for (int offset = -2; offset <= 2; ++offset) {
    const Cell& c = rest_cells[static_cast<std::size_t>(offset + 3)];
    g.draw_text_outline(e.font(fonts[2 - std::abs(offset)]), c.x, y, 2, level_cell_text(offset), engine::white,
                        engine::black, engine::HAlign::center, engine::VAlign::middle);
  }
}

}  // namespace selection
