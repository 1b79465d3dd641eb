/*
 * Grades the play that has just ended, keeps its bests and animates the result until the player
 * leaves or the countdown runs out. Results::create works out the bests, texts, grade and timing
 * once, from the game's play state. After that step moves the animation on by frame count and sets
 * revealed, letter_shown_ and exact_, which the draw methods read to decide what is visible. The
 * grade letter is an object of its own, created by step at three seconds. The screen ends through
 * leave or watch_replay, which share left_ so that only the first call acts.
 */
#include "play/results.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "chart/text_conventions.hpp"
#include "engine/core/ini.hpp"
#include "engine/core/log.hpp"
#include "engine/core/utf8.hpp"
#include "engine/engine.hpp"
#include "game/game.hpp"
#include "game/panel_bindings.hpp"
#include "game/settings_file.hpp"
#include "play/conductor.hpp"
#include "play/profile_credit.hpp"

namespace play {
namespace {

// The first bar carries the title and the other seven a count each. A count's baseline in count_y
// is its bar's y plus 20.5 (150.5 gives 171), so the two tables have to move together.
constexpr double bar_y[8] = {111.5, 150.5, 180.5, 210.5, 240.5, 270.5, 300.5, 330.5};
constexpr double count_y[7] = {171, 201, 231, 261, 291, 321, 351};
// Added per step while the counts run, in the order perfect, great, good, bad, miss, max combo,
// score. The run lasts about 90 steps, so a large score gets to roughly 90 * 123 = 11070 and then
// jumps to its real value when step sets exact_.
constexpr double count_growth[7] = {16, 14, 11, 8, 4, 7, 123};
// Where the info panels come to rest, clear of the corner arrows; a value wider than its
// box is drawn smaller.
constexpr double panel_left_x = 215, value_width = 140;

// Longer texts are cut with "...": the panels hold a few dozen letters, and a file may hold
// a title of any length.
constexpr std::size_t shown_letters = 64;

// Upper-cased and cut to `shown_letters` characters, never inside one (UTF-8).
std::string shown_text(const std::string& text) {
  // Upper-casing byte by byte keeps the length, so a shorter result can only mean that the text
  // was cut: a title of 70 plain letters becomes its first 64 and "...".
  std::string shown = engine::cut_to_chars(text, shown_letters);
  // The bytes of a multi-byte character are negative in a signed char, and toupper is undefined
  // for those without the cast.
  for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return shown.size() < text.size() ? shown + "..." : shown;
}

// The selected song, or one with nothing in it when the table has no such song.
const chart::SongEntry& selected_song(const game::Game& g) {
  // Static, so that the reference returned for a missing song stays valid after the call. Its
  // digest is empty, which store_best_grade uses to tell that there is no song.
  static const chart::SongEntry none;
  // A negative selection counts as song 0; cast as it is, it would become a huge index.
  const chart::SongEntry* song = g.song_table.find(static_cast<std::size_t>(std::max(0, g.selection.song)));
  return song ? *song : none;
}

}  // namespace

// Works on a copy of the errors, because the median needs them sorted while draw_timing still
// walks the presses themselves. Without presses all values stay 0, and the early return keeps the
// median from indexing an empty list.
TimingSummary summarize_timing(const std::vector<game::PlayTiming::Press>& presses) {
  TimingSummary t;
  t.presses = presses.size();
  if (presses.empty()) return t;
  std::vector<double> errors;
  for (const auto& press : presses) errors.push_back(press.error_ms);
  const rules::TimingError error = rules::timing_error(errors);
  t.mean_ms = error.mean_ms;
  t.spread_ms = error.spread_ms;
  std::sort(errors.begin(), errors.end());
  const std::size_t n = errors.size();
  // An even count has no middle element, so the two around the middle are averaged: -4, 2, 10, 20
  // gives (2 + 10) / 2 = 6.
  t.median_ms = n % 2 == 1 ? errors[n / 2] : (errors[n / 2 - 1] + errors[n / 2]) / 2;
  return t;
}

// The position in the table is the picture's frame, so the order here must match the picture. A
// grade that is not in the table gets frame 6, the same as F.
int grade_frame(const std::string& grade) {
  static constexpr const char* grades[] = {"SD", "SP", "A", "B", "C", "D", "F"};
  for (int i = 0; i < 7; ++i) {
    if (grade == grades[i]) return i;
  }
  return 6;
}

// Takes the five judgements alone. Whether the stage failed is not part of Counts, so create
// checks that before it asks for a grade.
Counts counts_of(const PlayState& p) {
  return Counts{p.counters.perfect, p.counters.great, p.counters.good, p.counters.bad, p.counters.miss};
}

std::string next_status_label(const std::string& current, bool hide_background, bool hide_receptors, bool portrait) {
  const std::string mode = portrait ? "VM" : "HM";
  const std::string items[3] = {"NB", "FD", mode};
  const bool on[3] = {hide_background, hide_receptors, true};
  // HM, VM and any unknown label count as the last place, so the search starts again from NB.
  int at = 2;
  if (current == "NB") at = 0;
  if (current == "FD") at = 1;
  // Looks at the following places in turn and takes the first that is on. From HM with only the
  // receptors hidden, NB is skipped and FD returned; from FD the next is HM. The mode is always
  // on, so three steps find a label, if need be the current one.
  for (int step = 1; step <= 3; ++step) {
    const int next = (at + step) % 3;
    if (on[next]) return items[next];
  }
  return mode;
}

bool preload_results(engine::Engine& engine, std::size_t& next, std::chrono::steady_clock::time_point until) {
  // `next` carries a position in these lists from one call to the next, so their contents and
  // order must stay the same between calls. The grade letters are not among them: Results::step
  // reads those itself.
  static const std::vector<std::string> pictures = {
      "banner_default",         "results_bar",           "results_info_left",     "results_info_right",
      "results_level_badge",    "results_countdown_panel", "select_bottom_bar",   "select_arrow_down_left",
      "select_arrow_down_right", "select_arrow_up_left",  "select_arrow_up_right", "select_status_box"};
  static const std::vector<std::string> fonts = {"font_text_bold", "font_heading",      "font_text",
                                                 "font_small",     "font_level_middle", "font_large_bold"};
  return engine.preload(pictures, fonts, next, until);
}

// Keeps two bests that are compared separately: a score can be the chart's best without beating
// the song's, which covers all its charts. An equal score writes nothing. When a write fails the
// log says so, but the new best still holds in memory for the rest of the run.
void store_local_best(game::Game& g) {
  const std::size_t select = static_cast<std::size_t>(std::max(0, g.selection.song));
  // A selection past the end of the table has no entry to update, and `songs[select]` below does
  // not check its index.
  if (select >= g.song_table.song_count()) return;
  chart::SongEntry& song = g.song_table.songs[select];
  const double score = g.play.counters.score;
  const game::SongChart chart{song.digest, g.selection.style, g.selection.chart};
  if (score > g.player_songs.chart_best(chart)) {
    if (!game::write_chart_best(g, chart, score)) engine::log_line("results: cannot write the chart's best to settings.dat");
    g.player_songs.chart_bests[chart] = score;
  }
  if (score <= song.local_score) return;
  if (!game::write_local_best(g, song.digest, g.play.counters.score))
    engine::log_line("results: cannot write the local best to settings.dat");
  song.local_score = g.play.counters.score;
}

namespace {
// The best grade of the song on this machine, for the song list's filter.
void store_best_grade(game::Game& g, const std::string& grade) {
  const std::string& digest = selected_song(g).digest;
  if (digest.empty()) return;
  // Adds an empty record when the song has none yet.
  game::SongRecord& record = g.player_songs.records[digest];
  // A lower rank is a better grade, so an equal or worse one leaves the record alone.
  if (game::grade_rank(grade) >= game::grade_rank(record.best_grade)) return;
  // The record changes before the write, since write_song_record is handed only the digest and not
  // the grade.
  record.best_grade = grade;
  if (!game::write_song_record(g, digest)) engine::log_line("results: cannot write the best grade to settings.dat");
}
}  // namespace

void Results::create() {
  // The order matters: the bests are stored before anything is drawn, so best_texts already counts
  // this play, and the grade is settled before store_best_grade and the log line use it.
  game::Game& g = game();
  PlayState& p = g.play;
  // This screen is laid out for 960 by 540, so a portrait play turns the device back first. The
  // player's own portrait option is left as it was.
  if (p.layout.portrait) {
    g.device.set_landscape();
    p.layout.portrait = false;
  }
  // The bot's plays and replays are not the player's: they keep no best (nor credit a
  // profile).
  if (p.run.players_own()) store_local_best(g);
  const chart::SongEntry& song = selected_song(g);
  title = shown_text(song.title);
  artist = shown_text(song.artist);
  credit = shown_text(song.credit);
  genre = shown_text(song.genre);
  const Counts c = counts_of(p);
  // A failed stage is an F however well its notes went before.
  grade = p.counters.stage_failed ? "F" : rules::grade_of(c);
  timing = summarize_timing(p.timing.presses);
  // The player's own plays with enough presses tell how the song offset sits.
  if (p.run.players_own() && timing.presses >= 8) {
    // Keeps the medians of the latest plays, oldest first: once there are more than recent_plays,
    // the front one is dropped.
    auto& medians = g.play.timing.recent_medians;
    medians.push_back(timing.median_ms);
    if (medians.size() > game::PlayTiming::recent_plays) medians.erase(medians.begin());
  }
  if (p.run.players_own()) store_best_grade(g, grade);
  // One line per play in the log, for whoever follows a run by it.
  engine::log_line("results: perfect " + std::to_string(c.perfect) + ", great " + std::to_string(c.great) + ", good " +
                   std::to_string(c.good) + ", bad " + std::to_string(c.bad) + ", miss " + std::to_string(c.miss) +
                   ", max combo " + std::to_string(p.counters.max_combo) + ", score " +
                   chart::write_number(p.counters.score) + ", grade " + grade);
  // The banners add to the 20 the countdown starts from, so the screen stays open longer when
  // there are some to show.
  countdown += schedule_result_banners(screen(), server_credit(g));
  engine().play_sound("cue_scoring");
}

void Results::leave() {
  // Shared with watch_replay: once either has asked for another screen, a later call must not ask
  // for a second one.
  if (left_) return;
  left_ = true;
  game::Game& g = game();
  g.device.stop_preview();
  engine().play_sound("cue_selected");
  // A login the server ended while the play was submitted is offered again at once.
  leave_play(g, g.play.records.login_ended ? game::screens::login : game::screens::loading);
}

void Results::step() {
  // Time on this screen is counted in steps of a sixtieth of a second, not read from a clock, so a
  // slow frame delays the animation and does not skip parts of it.
  ++frames_;
  // The grade letters: a picture held only while drawn would be let go of after a first
  // frame without them, so they are read in the second frame, long before they show.
  if (frames_ == 2) engine().graphics().make_ready(engine().sprite("results_grade"));
  // The tiny addition keeps rounding in the summed-up times from pushing an event to the next
  // frame.
  const double t = seconds() + 1e-9;
  const PlayState& p = play();
  game::Game& g = game();
  // Numbers 1 to 8 open the bars, the eighth also shows the title, and 9 to 15 show the seven
  // counts. The first comes at 0.05 s and the fifteenth at 0.05 + 14 * 0.07 = 1.03 s.
  while (t >= next_reveal_ && revealed < 20) {
    ++revealed;
    next_reveal_ += 0.07;
  }
  // The first tick, at 1.2 s, is also what lets the player leave; earlier presses and taps are
  // ignored.
  if (t >= next_countdown_) {
    --countdown;
    can_leave = true;
    next_countdown_ += 1;
  }
  if (t >= next_label_) {
    g.options.status_label = next_status_label(g.options.status_label, g.options.hide_background,
                                               g.options.hide_receptors, g.options.portrait);
    next_label_ += 1.5;
  }
  if (t >= 1.6) counting_ = true;
  // In the same order as count_growth, count_y and `shown`, which are all read with one index.
  const double real[7] = {
      double(p.counters.perfect), double(p.counters.great),     double(p.counters.good), double(p.counters.bad),
      double(p.counters.miss),    double(p.counters.max_combo), p.counters.score};
  if (counting_ && !exact_) {
    for (int i = 0; i < 7; ++i) shown[i] = std::min(real[i], shown[i] + count_growth[i]);
  }
  // Runs once, at three seconds: the letter, the song's preview and the grade's sound start
  // together.
  if (!letter_shown_ && t >= 3.0) {
    letter_shown_ = true;
    screen().create<GradeLetter>(grade_frame(grade));
    g.device.play_results_music(selected_song(g).music, selected_song(g).sample_start * 1000);
    // The scoring cue is shorter than three seconds: the grade's sound follows it here.
    std::string cue = "grade_" + grade;
    for (char& c : cue) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    engine().play_sound(cue);
    // Holds the countdown while the letter appears: the tick due at 3.2 s comes at 6 s. Without
    // banners the number then goes from 18 to 17, and the screen closes by itself at 24 s.
    next_countdown_ = 6.0;
  }
  if (!exact_ && t >= 3.1) {
    exact_ = true;
    // Ends the run on the true values, however far the growth has come. From here on the timing
    // box is drawn too.
    for (int i = 0; i < 7; ++i) shown[i] = real[i];
  }
  // The reveal.
  left_x = std::min(panel_left_x, left_x + 14);
  // The panels, badge and bars at the edges each move a fixed distance per step and are clamped at
  // their resting place; the slowest, the bottom bar, needs 24 steps (551 to 527).
  right_x = std::max(960 - panel_left_x, right_x - 14);
  for (int k = 0; k < 8; ++k) {
    if (revealed > k) bar_height[k] = std::min(23.0, bar_height[k] + 2);
  }
  badge_y = std::max(427.0, badge_y - 8);
  panel_y = std::min(53.0, panel_y + 12);
  bottom_y = std::max(527.0, bottom_y - 1);

  // Leaves at -1 and not at 0, so that the 0 stays on screen for a full second.
  if (countdown <= -1) {
    leave();
    return;
  }
  if (can_leave) {
    const engine::Input& input = engine().input();
    // Back, Enter and the centre panel of either pad leave as a tap in a corner does.
    bool corner = input.key_pressed(engine::keys::back) || g.panels.menu().enter || g.panels.pressed(8);
    for (const engine::Touch& touch : input.touches()) {
      // A touch counts when it is lifted, so a finger still held down from the play does nothing
      // yet.
      if (!touch.released) continue;
      if (engine::Rect{0, 0, 95, 95}.contains(touch.x, touch.y) ||
          engine::Rect{865, 0, 960, 95}.contains(touch.x, touch.y))
        corner = true;
    }
    // Leaving is checked before the replay, so it wins when both are asked for in the same frame.
    if (corner) {
      leave();
      return;
    }
    // An up panel of either pad, W, or a tap on the offer plays the replay of this play.
    bool watch = input.key_pressed(engine::Key{'W'});
    for (int panel : {2, 4, 7, 9}) watch = watch || input.key_pressed(game::panel_key(g, panel));
    for (const engine::Touch& touch : input.touches()) {
      if (touch.released && watch_replay_area.contains(touch.x, touch.y)) watch = true;
    }
    if (watch && can_watch_replay()) watch_replay();
  }
}

bool Results::can_watch_replay() const {
  const PlayState& p = play();
  // A play that was itself a replay can be watched again; any other needs at least one recorded
  // frame.
  return p.run.replay || !p.recording.frames.empty();
}

void Results::watch_replay() {
  if (left_) return;
  left_ = true;
  game::Game& g = game();
  PlayState& p = g.play;
  g.device.stop_preview();
  engine().play_sound("cue_selected");
  engine::log_line("results: watching the replay of the play");
  // The recording is copied into the run, which makes the next play a replay. A replay that is
  // already there is kept, so watching it again plays the same one.
  if (!p.run.replay) p.run.replay = p.recording;
  engine().goto_screen(game::screens::chart_loading);
}

std::string Results::server_answer() const {
  const game::PlayRecords& records = play().records;
  // A rank of 0 or less means there is no place on the board, and the reason is returned in its
  // stead.
  if (records.board_rank > 0) return "Rank " + std::to_string(records.board_rank) + " on the chart's board";
  return records.not_ranked;
}

// The server's answer to the play's submission, between the panels and the bottom bar.
void Results::draw_server_answer(engine::Graphics& g) {
  const std::string text = server_answer();
  if (text.empty() || !letter_shown_) return;
  const engine::Font& font = engine().font("font_text_bold");
  // Shrinks only texts wider than 700: a width of 1000 gives 0.7. The inner max keeps the division
  // from meeting a zero width.
  const double scale = std::min(1.0, 700 / std::max(1.0, g.text_width(font, text)));
  const engine::Color colour = play().records.board_rank > 0 ? engine::Color::rgb(0xffe14d) : engine::Color::rgb(0xff9aa6);
  g.draw_text_outline(font, 480, 494, 2, text, colour, engine::black, engine::HAlign::center, engine::VAlign::middle,
                      scale);
}

// The presses' errors over the song: early below the line, late above it.
void Results::draw_timing(engine::Graphics& g) {
  const PlayState& p = play();
  if (timing.presses == 0) return;
  engine::Engine& e = engine();
  const engine::Font& small = e.font("font_small");
  const engine::Rect box{592, 152, 838, 348};
  g.draw_rect(box, engine::black, 0.55);
  g.draw_rect_outline(box, engine::Color{0, 220, 255}, 0.6);
  g.draw_text(small, box.x1 + 8, box.y1 + 6, "TIMING", engine::HAlign::left, engine::VAlign::top);
  double scale = 20;  // milliseconds at the box's edge
  // The scale grows in tens to take in the largest error and never falls below 20: a worst press
  // of 43 ms gives 50.
  for (const auto& press : p.timing.presses) scale = std::max(scale, std::ceil(std::abs(press.error_ms) / 10) * 10);
  const double left = box.x1 + 10, right = box.x2 - 10, middle = (box.y1 + box.y2) / 2 - 6, half = 62;
  g.draw_rect({left, middle - 0.5, right, middle + 0.5}, engine::white, 0.7);
  g.draw_text(small, right, middle - half - 4, "late +" + chart::write_number(scale), engine::HAlign::right,
              engine::VAlign::bottom, engine::white, 0.6);
  g.draw_text(small, right, middle + half + 4, "early -" + chart::write_number(scale), engine::HAlign::right,
              engine::VAlign::top, engine::white, 0.6);
  for (const auto& press : p.timing.presses) {
    const double x = left + press.where * (right - left);
    // Screen y grows downwards, so a late (positive) error is subtracted to move up. With the
    // middle at 244 and a scale of 50, a press 25 ms late lands at 244 - 0.5 * 62 = 213.
    const double y = middle - std::clamp(press.error_ms / scale, -1.0, 1.0) * half;
    const engine::Color colour = press.error_ms < 0 ? engine::Color{0, 220, 255} : engine::Color{255, 60, 200};
    g.draw_rect({x - 1.5, y - 1.5, x + 1.5, y + 1.5}, colour, 0.9);
  }
  const auto ms = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f", value);
    return std::string(text);
  };
  char spread[32];
  std::snprintf(spread, sizeof spread, "%.1f", timing.spread_ms);
  g.draw_text(small, (box.x1 + box.x2) / 2, box.y2 - 8,
              "mean " + ms(timing.mean_ms) + " ms, spread " + spread + " ms", engine::HAlign::center,
              engine::VAlign::bottom);
}

void Results::draw(engine::Graphics& g) {
  const PlayState& p = play();
  engine::Engine& e = engine();
  // A chart without a picture of its own gets the default banner.
  const engine::Sprite& back = p.chart.background.valid() ? p.chart.background : e.sprite("banner_default");
  g.draw_sprite_stretched(back, 0, 0, 0, 960, 540, engine::white, 0.6);
  const engine::Sprite& bar = e.sprite("results_bar");
  for (int k = 0; k < 8; ++k) {
    // A bar that has not been revealed still has height 0 and is left out.
    if (bar_height[k] > 0)
      g.draw_sprite_part_stretched(bar, k, 0, bar_height[k], 111.5, bar_y[k], 737, bar_height[k], 1, nullptr);
  }
}

std::string score_text(double value) { return chart::string_zeroes(value, 3); }

// In the order of the left panel's rows, which draw_overlay pairs with the frames of its picture.
std::array<std::string, 3> Results::best_texts() const {
  const game::Game& g = game();
  return {score_text(selected_song(g).local_score), score_text(g.play.records.world_record), "0"};
}

void Results::draw_overlay(engine::Graphics& g) {
  const game::Game& gm = game();
  engine::Engine& e = engine();
  const engine::Font& bold = e.font("font_text_bold");
  const engine::Font& heading = e.font("font_heading");
  const engine::Font& text = e.font("font_text");
  const auto centre = engine::VAlign::middle;

  if (revealed > 7) g.draw_text(heading, 480, 123, title, engine::HAlign::center, centre);
  for (int i = 0; i < 7; ++i) {
    if (revealed > 8 + i)
      g.draw_text(bold, 410, count_y[i], score_text(shown[i]), engine::HAlign::right,
                  engine::VAlign::bottom);
  }
  // Left panel: my best, world best and a bonus line; right panel: artist, step maker, genre.
  const engine::Sprite& info_left = e.sprite("results_info_left");
  const engine::Sprite& info_right = e.sprite("results_info_right");
  const double rows_y[3] = {397, 433, 467};
  const std::array<std::string, 3> left_values = best_texts();
  const std::string* right_values[3] = {&artist, &credit, &genre};
  for (int i = 0; i < 3; ++i) {
    const auto value = [&](double x, const std::string& shown) {
      // Values up to value_width wide keep their size; one of 200 is drawn at 140 / 200 = 0.7.
      const double scale = std::min(1.0, value_width / std::max(1.0, g.text_width(text, shown)));
      g.draw_text(text, x + 45, rows_y[i], shown, engine::HAlign::center, centre, engine::white, 1, scale);
    };
    g.draw_sprite(info_left, i, left_x, rows_y[i]);
    value(left_x, left_values[i]);
    g.draw_sprite(info_right, i, right_x, rows_y[i]);
    value(right_x, *right_values[i]);
  }
  if (gm.play.counters.stage_failed && letter_shown_) {
    // Under the grade letter, on a dark band over whatever the song's picture shows.
    const engine::Font& failed = e.font("font_text_bold");
    // The band follows the text's width, with 12 to spare on either side, and is centred on x 243
    // like the grade letter.
    const double w = g.text_width(failed, "STAGE FAILED") + 24;
    g.draw_rect({243 - w / 2, 304, 243 + w / 2, 334}, engine::black, 0.75);
    g.draw_text(failed, 243, 319, "STAGE FAILED", engine::HAlign::center, centre, engine::Color::rgb(0xff6b7d));
  }
  // Level badge with the chart's meter.
  const bool double_play = gm.selection.style == game::Style::double_play;
  const chart::SongEntry& song = selected_song(gm);
  const auto& meters = double_play ? song.double_meters : song.single_meters;
  double meter = 0;
  // A negative chart becomes a huge number in the cast, so this one test catches both ends; the
  // badge then shows 0.
  if (static_cast<std::size_t>(gm.selection.chart) < meters.size())
    meter = meters[static_cast<std::size_t>(gm.selection.chart)];
  g.draw_sprite(e.sprite("results_level_badge"), double_play ? 1 : 0, 480, badge_y);
  g.draw_text_outline(e.font("font_level_middle"), 480, badge_y, 2, chart::write_number(meter), engine::white,
                      engine::black, engine::HAlign::center, centre);
  // Countdown panel with the player's name.
  g.draw_sprite(e.sprite("results_countdown_panel"), 0, 480, panel_y);
  g.draw_text(e.font("font_large_bold"), 480, panel_y, chart::write_number(std::max(0, countdown)),
              engine::HAlign::center, centre);
  // A replay is named first, then the bot, so neither appears under the name of a player who is
  // logged in.
  const std::string player = gm.play.run.replay     ? "REPLAY"
                             : gm.play.run.autoplay ? "AUTOPLAY"
                             : gm.profile.logged_in ? gm.profile.user_id
                                                    : "PELLOMIRA";
  g.draw_text(text, 422, panel_y + 15, player, engine::HAlign::right, centre);
  if (exact_) draw_timing(g);
  draw_server_answer(g);
  g.draw_sprite(e.sprite("select_bottom_bar"), 0, 480, bottom_y);
  if (can_watch_replay()) {
    // At rest this text is at y 525, inside watch_replay_area (500 to 540). If one is moved, the
    // other has to follow, or taps on the text miss.
    g.draw_text_outline(bold, 480, bottom_y - 2, 2,
                        e.host().has_touch_screen() ? "Watch replay: tap here" : "Watch replay: up panel or W",
                        engine::white, engine::black, engine::HAlign::center, centre);
  }
  g.draw_sprite(e.sprite("select_arrow_down_left"), 0, 53, 486);
  g.draw_sprite(e.sprite("select_arrow_down_right"), 0, 906, 486);
  g.draw_sprite(e.sprite("select_arrow_up_left"), 0, 53, 53);
  g.draw_sprite(e.sprite("select_arrow_up_right"), 0, 906, 53);
  // The options column.
  const game::PlayOptions& o = gm.options;
  double y = 150;
  // Each label moves y on by 34, so a row that is left out leaves no gap: speed at 150, judging at
  // 184, the next one at 218.
  const auto option = [&](const std::string& label) {
    g.draw_sprite(e.sprite("select_status_box"), 0, 885, y);
    g.draw_text(e.font("font_small"), 885, y, label, engine::HAlign::center, centre);
    y += 34;
  };
  char speed[16];
  std::snprintf(speed, sizeof speed, "%.1f", o.note_speed);
  option(speed);
  option(o.judging == game::Judging::hard ? "HJ" : "EJ");
  // One row serves both hidden parts and the mode, as step changes its label every 1.5 s.
  if (o.hide_background || o.hide_receptors) option(o.status_label);
  if (o.appearance != game::Appearance::none) option(o.appearance == game::Appearance::vanish ? "V" : "AP");
  if (const engine::Sprite* preview = gm.noteskins.preview(static_cast<std::size_t>(std::max(0, o.noteskin)))) {
    engine::DrawParams small;
    small.xscale = small.yscale = 0.7;
    g.draw_sprite(*preview, 0, 885, y, small);
    y += 40;
  }
  if (o.mirror) option("MR");
}

// Two phases, one after the other: the first copy takes about 20 steps from double size to its own
// while it turns opaque. Then the second grows for 25 steps, but has faded out after about 17.
void GradeLetter::step() {
  if (scale1_ > 1) {
    scale1_ = std::max(1.0, scale1_ - 0.05);
    alpha1_ = std::min(1.0, alpha1_ + 0.05);
    return;
  }
  alpha1_ = 1;
  if (scale2_ < 2) {
    scale2_ = std::min(2.0, scale2_ + 0.04);
    alpha2_ = std::max(0.0, alpha2_ - 0.06);
  }
}

void GradeLetter::draw_overlay(engine::Graphics& g) {
  const engine::Sprite& letter = engine().sprite("results_grade");
  engine::DrawParams first;
  first.xscale = first.yscale = scale1_;
  first.alpha = alpha1_;
  g.draw_sprite(letter, frame_, 243, 221, first);
  // The second copy waits until the first has landed, and is no longer drawn once it is fully
  // transparent.
  if (scale1_ <= 1 && alpha2_ > 0) {
    engine::DrawParams second;
    second.xscale = second.yscale = scale2_;
    second.alpha = alpha2_;
    g.draw_sprite(letter, frame_, 243, 221, second);
  }
}

}  // namespace play
