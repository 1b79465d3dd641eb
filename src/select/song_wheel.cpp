#include "select/song_wheel.hpp"

#include <algorithm>
#include <cctype>

#include "chart/text_conventions.hpp"
#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "game/settings_file.hpp"
#include "library/song_files.hpp"
#include "select/channel_carousel.hpp"
#include "select/command_window.hpp"
#include "select/filter_window.hpp"
#include "select/panel_input.hpp"

namespace selection {
namespace {

constexpr int entry_frames = 24;
constexpr double frame_rest_y = 231, title_rest_y = 370, bottom_bar_rest = 527;
constexpr double side_left_rest = 126, side_right_rest = 832;
constexpr double single_rest = 240, double_rest = 722;

// Banner rectangles at rest: two steps back, one back, current, one on, two on.
constexpr std::array<double, 5> rest_x{-288, 30, 307.5, 736, 1060};
constexpr double side_banner_y = 156.5, centre_banner_y = 133.5;
constexpr double side_w = 192, side_h = 107, centre_w = 345, centre_h = 195;

constexpr engine::Rect single_button{170, 430, 310, 490};
constexpr engine::Rect double_button{651, 430, 791, 490};

// The level overview: cell centres of the single block; the double block mirrors it.
constexpr double hex_rows_y[3] = {297, 334, 371};
constexpr double hex_single_x[3][4] = {{69, 114, 159, 204}, {48, 93, 138, 183}, {70, 115, 160, 205}};
constexpr double hex_double_x[3][4] = {{756, 801, 846, 891}, {777, 822, 867, 912}, {755, 800, 845, 890}};

double toward(double value, double target, double speed) {
  return value < target ? std::min(target, value + speed) : std::max(target, value - speed);
}

}  // namespace

constexpr std::size_t longest_search = 64;
// Of a frame's 16.7 ms, what taking the songs read in the background may use.
constexpr std::chrono::microseconds read_songs_budget{3000};

int SongWheel::songs() const { return static_cast<int>(order_.size()); }

int SongWheel::song_at(int offset) const {
  const int n = songs();
  if (n == 0) return game().selection.song;
  return order_[static_cast<std::size_t>((((position_ + offset) % n) + n) % n)];
}

void SongWheel::show_songs() {
  game::Game& g = game();
  order_ = list_.shown(g, search_);
  const auto at = std::find(order_.begin(), order_.end(), g.selection.song);
  position_ = at == order_.end() ? 0 : static_cast<int>(at - order_.begin());
  if (!order_.empty()) g.selection.song = order_[static_cast<std::size_t>(position_)];
  levels_ = chart::shown_levels(g.song_table, static_cast<std::size_t>(g.selection.song));
  song_slide_ = SongSlide::none;
  rest_banners();
  load_banners();
}

const std::vector<std::string>& SongWheel::chosen_levels() const {
  return game().selection.style == game::Style::double_play && stage_ == Stage::level_choice ? levels_.double_levels
                                                                                             : levels_.single_levels;
}

bool SongWheel::command_window_open() const {
  const CommandWindow* window = screen().find<CommandWindow>();
  return window && window->open();
}

void SongWheel::create() {
  screen().create<CommandWindow>();
  game::Game& g = game();
  if (g.song_table.song_count() > 0)
    g.selection.song = std::clamp(g.selection.song, 0, static_cast<int>(g.song_table.song_count()) - 1);
  list_.index(g.song_table);
  // Songs read since the table was filled (a channel opened again) come in at once.
  songs_seen_ = std::size_t(-1);
  show_songs();
  if (songs() > 0)
    engine::log_line("selection: the wheel opens on " +
                     g.song_table.songs[static_cast<std::size_t>(g.selection.song)].title);
  g.play.records.world_record = 0;
  // The time limit, when the settings set one, counts from here.
  timeout_ = g.settings.selection_time_limit;
  if (timeout_ > 0) time_limit_timer_.start(60);
  reveal_timer_.start(5);
  preview_timer_.start(60);
}

void SongWheel::on_destroy() {
  if (CommandWindow* window = screen().find<CommandWindow>()) window->destroy();
  if (FilterWindow* filter = screen().find<FilterWindow>()) filter->destroy();
}

void SongWheel::rest_banners() {
  for (int k = 0; k < 5; ++k) {
    const bool centre = k == 2;
    banners_[k] = {rest_x[k], centre ? centre_banner_y : side_banner_y, centre ? centre_w : side_w,
                   centre ? centre_h : side_h};
  }
}

void SongWheel::count_time_limit() {
  // The count waits while the player is choosing options, a filter or a search.
  if (!command_window_open() && !filter_window_open() && !board_window_open() && !searching_ && --timeout_ <= 0) {
    timeout_ = 0;
    start_by_timeout();
    return;
  }
  time_limit_timer_.start(60);
}

void SongWheel::reveal_cell() {
  if (revealed_cells_ < 11) {
    ++revealed_cells_;
    reveal_timer_.start(2);
  }
}

void SongWheel::step() {
  glow_.step();
  const PanelInput* panels = screen().find<PanelInput>();
  if (stage_ == Stage::entry) {
    run_entry();
    return;
  }
  // At most one animation a frame, in this order.
  if (song_slide_ != SongSlide::none) {
    run_song_slide();
  } else if (style_move_ != StyleMove::none) {
    run_style_move();
  } else if (level_slide_ != 0) {
    run_level_slide();
  } else if (stage_ == Stage::closing) {
    run_closing();
    return;
  }
  if (stage_ == Stage::closing || starting_ || !panels) return;
  if (filter_window_open()) return;
  if (stage_ == Stage::browsing && song_slide_ == SongSlide::none) take_read_songs();
  if (engine().input().key_pressed(engine::keys::f2) && songs() > 0) toggle_favourite();
  if (stage_ == Stage::level_choice) {
    limit_chart();
    follow_board();
    if (!command_window_open() && !board_window_open()) read_level_input(*panels);
  } else if (!read_search_input(*panels)) {
    read_browsing_input(*panels);
  }
}

void SongWheel::run_entry() {
  ++entry_frames_;
  frame_y_ = std::min(frame_rest_y, frame_y_ + 24);
  info_y_ = frame_y_;
  title_y_ = std::max(title_rest_y, title_y_ - 13);
  single_x_ = std::min(single_rest, single_x_ + 18);
  double_x_ = std::max(double_rest, double_x_ - 18);
  side_left_x_ = std::min(side_left_rest, side_left_x_ + 12);
  side_right_x_ = std::max(side_right_rest, side_right_x_ - 12);
  bottom_bar_y_ = std::max(bottom_bar_rest, bottom_bar_y_ - 1);
  if (entry_frames_ >= entry_frames) {
    stage_ = Stage::browsing;
    // Back from practice: on the level choice of the same chart.
    game::Selection& s = game().selection;
    if (s.back_to_level_choice && songs() > 0) {
      choose_style(s.style);
      engine::log_line(std::string("selection: back on the level choice, ") +
                       (s.style == game::Style::single ? "single" : "double") + " chart " + std::to_string(s.chart));
    }
    s.back_to_level_choice = false;
  }
}

void SongWheel::take_read_songs() {
  game::Game& g = game();
  if (!read_songs_.running()) {
    if (songs_seen_ == g.library.songs_read || (songs_seen_ != std::size_t(-1) && engine().frame_number() % 15 != 0))
      return;
    songs_seen_ = g.library.songs_read;
    const int song = g.selection.song;
    const chart::SongEntry* shown = g.song_table.find(static_cast<std::size_t>(std::max(0, song)));
    const std::string current = shown ? shown->file : "";
    if (read_songs_.follow_library(g)) {
      // Loaded again in another order: the cursor finds its song where it went, or when it
      // left the channel (pushed out of the songs played last) stays about where it was.
      const auto& songs = g.song_table.songs;
      const auto at = std::find_if(songs.begin(), songs.end(), [&](const auto& s) { return s.file == current; });
      g.selection.song = at != songs.end() ? static_cast<int>(at - songs.begin())
                                           : std::clamp(song, 0, std::max(0, static_cast<int>(songs.size()) - 1));
      densities_.clear();
      list_.index(g.song_table);
      show_songs();
      return;
    }
    if (!read_songs_.running()) return;
  }
  // The new songs show once they are all in; their numbers follow the table's, so the
  // current song keeps its own.
  if (!read_songs_.run(g, read_songs_budget)) return;
  list_.index_added(g.song_table);
  show_songs();
}

bool SongWheel::tapped(const engine::Rect& area) const {
  for (const engine::Touch& t : engine().input().touches())
    if (t.pressed && area.contains(t.x, t.y)) return true;
  return false;
}

bool SongWheel::filter_window_open() const { return screen().exists<FilterWindow>(); }

void SongWheel::open_filter_window() {
  // The step that started a song slide with the jump moves no song.
  song_slide_ = SongSlide::none;
  rest_banners();
  repeat_next_timer_.stop();
  repeat_previous_timer_.stop();
  preview_timer_.start(42);
  engine().play_sound("cue_selected");
  screen().create<FilterWindow>();
}

bool SongWheel::read_search_input(const PanelInput& panels) {
  const engine::Input& in = engine().input();
  std::string typed;
  for (char c : in.typed_text())
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) typed += c;
  if (!searching_) {
    // Letters open the line, unless they are the keys of panels stepped on now (or held:
    // a held key repeats its letter).
    for (Panel p : {Panel::down_left, Panel::up_left, Panel::centre, Panel::up_right, Panel::down_right})
      if (panels.pressed(p) || panels.held(p)) return false;
    if (typed.empty() || typed == " " || panels.second_centre_pressed() || in.key_pressed('F')) return false;
    searching_ = true;
    engine().play_sound("cue_change");
  }
  bool changed = false;
  if (in.key_pressed(engine::keys::escape)) {
    searching_ = false;
    search_.clear();
    show_songs();
    return true;
  }
  if (in.key_pressed(engine::keys::enter)) {
    searching_ = false;
    return true;
  }
  if (in.key_pressed(engine::keys::backspace) && !search_.empty()) {
    std::size_t cut = search_.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(search_[cut]) & 0xC0) == 0x80) --cut;
    search_.erase(cut);
    changed = true;
  }
  if (!typed.empty() && search_.size() + typed.size() <= longest_search) {
    search_ += typed;
    changed = true;
  }
  if (changed) show_songs();
  // The arrow keys type nothing: they still move through what was found.
  if (in.key_pressed(engine::keys::right) && song_slide_ != SongSlide::previous && songs() > 0)
    start_song_slide(SongSlide::next);
  if (in.key_pressed(engine::keys::left) && song_slide_ != SongSlide::next && songs() > 0)
    start_song_slide(SongSlide::previous);
  return true;
}

void SongWheel::toggle_favourite() {
  game::Game& g = game();
  const std::string& digest = g.song_table.songs[static_cast<std::size_t>(g.selection.song)].digest;
  if (digest.empty()) return;
  const bool favourite = g.player_songs.favourites.insert(digest).second;
  if (!favourite) g.player_songs.favourites.erase(digest);
  engine().play_sound(favourite ? "cue_selected" : "cue_back_first");
  if (!game::write_favourite(g, digest, favourite)) g.device.show_toast("The favourite could not be saved.");
}

void SongWheel::read_browsing_input(const PanelInput& panels) {
  if (panels.back_pressed()) {
    close();
    return;
  }
  if (jump_.landed(panels) || engine().input().key_pressed('F')) {
    open_filter_window();
    return;
  }
  if (songs() == 0) return;
  if (panels.pressed(Panel::down_right) && song_slide_ != SongSlide::previous) {
    start_song_slide(SongSlide::next);
  } else if (panels.pressed(Panel::down_left) && song_slide_ != SongSlide::next) {
    start_song_slide(SongSlide::previous);
  }
  run_hold_repeat(panels);
  if (panels.released(Panel::down_left) || panels.released(Panel::down_right)) {
    preview_timer_.start(42);
    repeat_next_timer_.stop();
    repeat_previous_timer_.stop();
  }
  if (song_slide_ != SongSlide::none) return;
  if (panels.centre_pressed() || tapped(single_button)) {
    choose_style(game::Style::single);
  } else if (panels.second_centre_pressed() || tapped(double_button)) {
    choose_style(game::Style::double_play);
  }
}

void SongWheel::start_song_slide(SongSlide slide) {
  if (song_slide_ == slide) {
    // A second press finishes the step under way at once and starts another.
    finish_song_step(slide == SongSlide::next ? 1 : -1, true);
    song_slide_ = slide;
    engine().play_sound("cue_change");
    return;
  }
  song_slide_ = slide;
  stop_preview();
  engine().play_sound("cue_change");
}

void SongWheel::run_song_slide() {
  Box& back2 = banners_[0];
  Box& back1 = banners_[1];
  Box& current = banners_[2];
  Box& on1 = banners_[3];
  Box& on2 = banners_[4];
  if (song_slide_ == SongSlide::next) {
    current.x = toward(current.x, 28, 18);
    current.w = toward(current.w, side_w, 12);
    current.h = toward(current.h, side_h, 8);
    current.y = toward(current.y, side_banner_y, 1.4);
    back1.x = toward(back1.x, -100, 18);
    on1.x = toward(on1.x, rest_x[2], 24);
    on1.w = toward(on1.w, centre_w, 9);
    on1.h = toward(on1.h, centre_h, 6);
    on1.y = toward(on1.y, centre_banner_y, 1.4);
    on2.x = toward(on2.x, rest_x[3], 18);
    if (on2.x <= rest_x[3]) finish_song_step(1, true);
  } else {
    current.x = toward(current.x, rest_x[3], 24);
    current.w = toward(current.w, side_w, 10);
    current.h = toward(current.h, side_h, 6);
    current.y = toward(current.y, side_banner_y, 1.4);
    on1.x = toward(on1.x, 1060, 18);
    back1.x = toward(back1.x, rest_x[2], 15);
    back1.w = toward(back1.w, centre_w, 9);
    back1.h = toward(back1.h, centre_h, 6);
    back1.y = toward(back1.y, centre_banner_y, 1.4);
    back2.x = toward(back2.x, rest_x[1], 17);
    if (back2.x >= rest_x[1]) finish_song_step(-1, true);
  }
}

void SongWheel::finish_song_step(int direction, bool reload_banners) {
  game::Game& g = game();
  rest_banners();
  song_slide_ = SongSlide::none;
  const int n = songs();
  if (n > 0) {
    position_ = ((position_ + direction) % n + n) % n;
    g.selection.song = order_[static_cast<std::size_t>(position_)];
  }
  levels_ = chart::shown_levels(g.song_table, static_cast<std::size_t>(g.selection.song));
  if (reload_banners) load_banners();
}

void SongWheel::run_hold_repeat(const PanelInput& panels) {
  if (song_slide_ == SongSlide::next && panels.held(Panel::down_right) && !repeat_next_timer_.running()) {
    repeat_next_timer_.start(48);
    stop_preview();
  }
  if (song_slide_ == SongSlide::previous && panels.held(Panel::down_left) && !repeat_previous_timer_.running()) {
    repeat_previous_timer_.start(48);
    stop_preview();
  }
}

void SongWheel::on_repeat_timer(int direction) {
  const PanelInput* panels = screen().find<PanelInput>();
  bool& repeating = direction > 0 ? next_repeating_ : previous_repeating_;
  const Panel panel = direction > 0 ? Panel::down_right : Panel::down_left;
  if (!panels || !panels->held(panel) || stage_ != Stage::browsing) {
    repeating = false;
    return;
  }
  // The repeat steps leave the banners as they are: decoding five pictures at every step
  // of a fast repeat is work nobody sees.
  finish_song_step(direction, false);
  engine().play_sound("cue_change");
  song_slide_ = direction > 0 ? SongSlide::next : SongSlide::previous;
  (direction > 0 ? repeat_next_timer_ : repeat_previous_timer_).start(repeating ? 12 : 36);
  repeating = true;
}

const engine::Sprite& SongWheel::banner_of(int song) {
  const chart::SongTable& table = game().song_table;
  const std::string& path = table.songs[static_cast<std::size_t>(song)].banner;
  auto found = banner_pictures_.find(path);
  if (found != banner_pictures_.end()) return found->second.valid() ? found->second : engine().sprite("banner_default");
  engine::Sprite picture;
  if (path != "undefined" && path != "notfound" && engine::file_exists(path))
    picture = engine().graphics().load_sprite(path, 1, 0, 0);
  const engine::Sprite& shown = banner_pictures_.emplace(path, std::move(picture)).first->second;
  return shown.valid() ? shown : engine().sprite("banner_default");
}

void SongWheel::load_banners() {
  if (songs() == 0) return;
  std::map<std::string, engine::Sprite> kept;
  for (int k = 0; k < 5; ++k) {
    slot_song_[k] = song_at(k - 2);
    banner_of(slot_song_[k]);
    const std::string& path = game().song_table.songs[static_cast<std::size_t>(slot_song_[k])].banner;
    if (auto it = banner_pictures_.find(path); it != banner_pictures_.end()) kept.insert(std::move(*it));
  }
  // Only the five slots' pictures are kept; a step decodes the one banner that came in.
  banner_pictures_ = std::move(kept);
}

void SongWheel::start_preview() {
  if (stage_ == Stage::closing || starting_ || songs() == 0) return;
  const chart::SongTable& table = game().song_table;
  const auto song = static_cast<std::size_t>(game().selection.song);
  if (auto music = library::check_music(table.songs[song].music, game().paths.channels_folder()); !music) {
    engine::log_line("selection: no preview: " + music.reason());
    return;
  }
  game().device.play_preview(table.songs[song].music, table.songs[song].sample_start * 1000);
  game().device.fade_in_preview(1500);
  preview_fade_timer_.start(std::max(1, static_cast<int>(table.songs[song].sample_length * 60)));
}

void SongWheel::stop_preview() {
  game().device.stop_preview();
  preview_fade_timer_.stop();
}

void SongWheel::close() {
  stop_preview();
  preview_timer_.stop();
  engine().audio().stop_all();
  engine().play_sound("cue_back_second");
  if (CommandWindow* window = screen().find<CommandWindow>()) window->destroy();
  if (ChannelCarousel* carousel = screen().find<ChannelCarousel>()) carousel->return_from_wheel();
  stage_ = Stage::closing;
  style_move_ = StyleMove::none;
  song_slide_ = SongSlide::none;
  level_slide_ = 0;
  revealed_cells_ = -1;
}

void SongWheel::run_closing() {
  frame_y_ -= 30;
  info_y_ -= 30;
  for (Box& b : banners_) b.y -= 30;
  side_left_x_ -= 30;
  side_right_x_ += 30;
  single_x_ -= 30;
  double_x_ += 30;
  bottom_bar_y_ = std::min(551.0, bottom_bar_y_ + 2);
  if (frame_y_ < -220) {
    stop_preview();
    destroy();
  }
}

void SongWheel::draw(engine::Graphics& g) {
  engine::Engine& e = engine();
  if (songs() == 0) {
    if (game().song_table.song_count() == 0 || stage_ == Stage::closing) return;
    // Nothing passes the search or the filter: say so, and how to change them.
    g.draw_sprite(e.sprite("wheel_title_bar"), 0, 480, title_y_);
    g.draw_text(e.font("font_text_bold"), 480, title_y_, "NO SONG MATCHES", engine::HAlign::center,
                engine::VAlign::middle);
    g.draw_text(e.font("font_text"), 480, 250,
                searching_ || !search_.empty() ? "Backspace changes the search, Escape clears it."
                                               : "Step on both lower panels (or press F) to change the filter.",
                engine::HAlign::center, engine::VAlign::middle);
    return;
  }
  const game::Selection& s = game().selection;
  const chart::SongTable& table = game().song_table;
  const auto song = static_cast<std::size_t>(s.song);
  // The current banner over the whole screen, dimmed.
  g.draw_sprite_stretched(banner_of(s.song), 0, 0, 0, 960, 540, engine::white, 0.4);

  g.draw_sprite(e.sprite("wheel_info_panel"), 0, info_x_, info_y_);
  if (stage_ == Stage::level_choice) {
    g.set_blend(engine::Blend::additive);
    g.draw_sprite(e.sprite("wheel_info_glow"), 0, info_x_, info_y_, {.alpha = glow_.shown()});
    g.set_blend(engine::Blend::normal);
    draw_info_panel(g);
  }

  // The current banner rides with the song frame, except while a song slide moves it.
  const Box& centre = banners_[2];
  const double centre_x = song_slide_ == SongSlide::none ? frame_x_ - centre_w / 2 : centre.x;
  const double centre_y = song_slide_ == SongSlide::none ? frame_y_ - centre_h / 2 : centre.y;
  g.draw_sprite_stretched(banner_of(slot_song_[2]), 0, centre_x, centre_y, centre.w, centre.h);
  if (game().player_songs.favourites.count(table.songs[static_cast<std::size_t>(slot_song_[2])].digest))
    g.draw_text_outline(e.font("font_large_bold"), centre_x + centre.w - 6, centre_y + 2, 2, "\u2605",
                        engine::Color{255, 210, 40}, engine::black, engine::HAlign::right, engine::VAlign::top);

  g.draw_sprite(e.sprite("wheel_title_bar"), 0, 480, title_y_);
  const bool level_choice = stage_ == Stage::level_choice || style_move_ != StyleMove::none;
  if (level_choice && stage_ != Stage::closing) {
    const char* style = s.style == game::Style::double_play ? "wheel_button_double" : "wheel_button_single";
    for (double x : {single_x_, double_x_}) {
      g.draw_sprite(e.sprite(style), 1, x, 460);
      if (start_taps_ == 1) {
        g.set_blend(engine::Blend::additive);
        g.draw_sprite(e.sprite(style), 2, x, 460, {.alpha = glow_.shown()});
        g.set_blend(engine::Blend::normal);
      }
    }
  } else {
    g.draw_sprite(e.sprite("wheel_button_single"), 0, single_x_, 460,
                  {.alpha = levels_.single_levels.empty() ? 0.35 : 1});
    g.draw_sprite(e.sprite("wheel_button_double"), 0, double_x_, 460,
                  {.alpha = levels_.double_levels.empty() ? 0.35 : 1});
  }

  // The neighbours: during the slide every slot moves; at rest they sit in the side frames.
  for (int k : {0, 1, 3, 4}) {
    const Box& b = banners_[k];
    const bool at_rest = song_slide_ == SongSlide::none;
    const double x = at_rest && k == 1   ? side_left_x_ - side_w / 2
                     : at_rest && k == 3 ? side_right_x_ - side_w / 2
                                         : b.x;
    if (x + b.w < 0 || x > 960) continue;
    g.draw_sprite_stretched(banner_of(slot_song_[k]), 0, x, b.y, b.w, b.h);
  }
  g.draw_sprite(e.sprite("wheel_side_frame"), 0, side_left_x_, 210);
  g.draw_sprite(e.sprite("wheel_side_frame"), 0, side_right_x_, 210);
  g.draw_sprite(e.sprite("wheel_song_frame"), 0, frame_x_, frame_y_);

  if (stage_ != Stage::closing && !level_choice) {
    g.draw_text(e.font("font_text_bold"), 480, title_y_, chart::upper_case(table.songs[song].title),
                engine::HAlign::center, engine::VAlign::middle);
    draw_mini_hexagons(g);
  }
  if (stage_ == Stage::level_choice && style_move_ == StyleMove::none) draw_density(g);
  draw_level_carousel(g);
}

void SongWheel::draw_overlay(engine::Graphics& g) {
  engine::Engine& e = engine();
  const ChannelCarousel* carousel = screen().find<ChannelCarousel>();
  const double bar_y = carousel ? carousel->top_bar_y() : 53;
  const std::string summary = song_list_summary(game().settings.song_list);
  // What narrows the wheel stands under the top bar's channel name.
  std::string narrowing = summary;
  if (!search_.empty() && !searching_) narrowing = "\"" + search_ + "\"" + (summary.empty() ? "" : ", " + summary);
  if (!narrowing.empty()) {
    const std::string count = std::to_string(songs()) + " of " + std::to_string(game().song_table.song_count());
    g.draw_text(e.font("font_small"), 360, bar_y + 26, narrowing + " (" + count + ")", engine::HAlign::right,
                engine::VAlign::middle, engine::Color{255, 220, 120});
  }
  if (timeout_ > 0 && timeout_ <= 10 && !starting_ && stage_ != Stage::closing)
    g.draw_text_outline(e.font("font_heading"), 480, 96, 2, "The song starts in " + std::to_string(timeout_) + " s",
                        engine::Color{255, 220, 120}, engine::black, engine::HAlign::center, engine::VAlign::middle);
  if (!searching_) return;
  // The search line lies over the top bar while it is open.
  const engine::Rect line{150, bar_y - 34, 810, bar_y + 14};
  g.draw_rect(line, engine::black, 0.9);
  g.draw_rect_outline(line, engine::Color{255, 220, 120});
  const bool caret = (engine().frame_number() / 30) % 2 == 0;
  g.draw_text(e.font("font_heading"), line.x1 + 14, (line.y1 + line.y2) / 2, "Search: " + search_ + (caret ? "_" : ""),
              engine::HAlign::left, engine::VAlign::middle);
  g.draw_text(e.font("font_small"), line.x2 - 12, (line.y1 + line.y2) / 2,
              std::to_string(songs()) + (songs() == 1 ? " song" : " songs"), engine::HAlign::right,
              engine::VAlign::middle, engine::white, 0.85);
}

void SongWheel::draw_mini_hexagons(engine::Graphics& g) {
  engine::Engine& e = engine();
  const engine::Sprite& hex = e.sprite("wheel_mini_hex");
  const engine::Font& font = e.font("font_small");
  for (int k = 0; k <= std::min(revealed_cells_, 11); ++k) {
    const int row = k / 4, column = k % 4;
    const double y = hex_rows_y[row];
    for (int block = 0; block < 2; ++block) {
      const std::vector<std::string>& levels = block == 0 ? levels_.single_levels : levels_.double_levels;
      const double x = block == 0 ? hex_single_x[row][column] : hex_double_x[row][column];
      const bool filled = revealed_cells_ >= 11 && k < static_cast<int>(levels.size());
      g.draw_sprite(hex, filled ? 1 + block : 0, x, y);
      if (filled)
        g.draw_text_outline(font, x, y, 2, levels[static_cast<std::size_t>(k)], engine::white, engine::black,
                            engine::HAlign::center, engine::VAlign::middle);
    }
  }
}

}  // namespace selection
