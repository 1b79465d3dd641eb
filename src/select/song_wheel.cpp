/*
 * Runs the song wheel of an opened channel through its stages: entry, browsing, the moves to and
 * from the level choice, and closing. Each frame step() advances one animation and then passes the
 * input to the level choice, the search line or the browsing keys. order_ holds the table numbers
 * of the songs shown, position_ the cursor in it, and selection.song the table number under the
 * cursor; whatever moves one has to move the others and renew levels_, as show_songs() and
 * finish_song_step() do. Timers drive the hold repeat, the preview and the time limit.
 */
#include "select/song_wheel.hpp"

#include <algorithm>

#include "chart/text_conventions.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "game/settings_file.hpp"
#include "library/song_files.hpp"
#include "select/channel_carousel.hpp"
#include "select/command_window.hpp"
#include "select/filter_window.hpp"
#include "select/panel_input.hpp"
#include "select/stepping.hpp"
#include "select/style_buttons.hpp"

namespace selection {
namespace {

// The length of the entry, during which step() reads no input.
constexpr int entry_frames = 24;
constexpr double frame_rest_y = 231, title_rest_y = 370, bottom_bar_rest = 527;
constexpr double side_left_rest = 126, side_right_rest = 832;
constexpr double single_rest = 240, double_rest = 722;

// The level overview: cell centres of the single block; the double block mirrors it.
constexpr double hex_rows_y[3] = {297, 334, 371};
constexpr double hex_single_x[3][4] = {{69, 114, 159, 204}, {48, 93, 138, 183}, {70, 115, 160, 205}};
// A cell at x mirrors to 960 - x, yet columns run from left to right in both blocks: 69 in the
// first single column pairs with 891 in the last double one.
constexpr double hex_double_x[3][4] = {{756, 801, 846, 891}, {777, 822, 867, 912}, {755, 800, 845, 890}};

}  // namespace

// Of a frame's 16.7 ms, what taking the songs read in the background may use.
constexpr std::chrono::microseconds read_songs_budget{3000};

// Counts the songs that pass the search and the filter, not those of the table, so it can be 0
// while a channel is loaded.
int SongWheel::songs() const { return static_cast<int>(order_.size()); }

// Gives the table number of the song `offset` places from the cursor, going round at the ends:
// with three songs and the cursor on the first, -1 is the last. With no songs shown it falls back
// to the selected one.
int SongWheel::song_at(int offset) const {
  const int n = songs();
  if (n == 0) return game().selection.song;
  return order_[static_cast<std::size_t>(wrap(position_ + offset, n))];
}

// Rebuilds the order and keeps the cursor on the selected song if it is still shown. With an order
// of 4, 9, 12 a selected 9 gives position 1, while a selected 7 gives position 0 and selects 4.
// When nothing is shown the selection stays, so clearing the search finds the song again.
void SongWheel::show_songs() {
  game::Game& g = game();
  order_ = list_.shown(g, search_.words());
  const auto at = std::find(order_.begin(), order_.end(), g.selection.song);
  position_ = at == order_.end() ? 0 : static_cast<int>(at - order_.begin());
  if (!order_.empty()) g.selection.song = order_[static_cast<std::size_t>(position_)];
  levels_ = chart::shown_levels(g.song_table, static_cast<std::size_t>(g.selection.song));
  banners_.rest();
  load_banners();
}

bool SongWheel::command_window_open() const {
  const CommandWindow* window = screen().find<CommandWindow>();
  return window && window->open();
}

void SongWheel::create() {
  screen().create<CommandWindow>();
  game::Game& g = game();
  // An empty table would give the clamp an upper bound below its lower one.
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
  // With no limit the timer is not started, so count_time_limit() does not begin to count.
  if (timeout_ > 0) time_limit_timer_.start(60);
  reveal_timer_.start(5);
  preview_timer_.start(60);
}

// The wheel made these windows, and they must not outlive it on the screen.
void SongWheel::on_destroy() {
  if (CommandWindow* window = screen().find<CommandWindow>()) window->destroy();
  if (FilterWindow* filter = screen().find<FilterWindow>()) filter->destroy();
}

void SongWheel::count_time_limit() {
  if (stage_ == Stage::closing) return;  // the player is leaving the wheel: nothing starts
  // The count waits while the player is choosing options, a filter or a search.
  if (!command_window_open() && !filter_window_open() && !level_choice_.board_window_open() && !search_.open() &&
      --timeout_ <= 0) {
    // The count is put back to 0 because a retry lowers it again: the next call brings it to -1
    // and so returns to this branch.
    timeout_ = 0;
    // A slide to another song or level, or the move to or from the level choice, ends
    // first: the song that starts is the one the slide ends on, with one of its charts.
    if (banners_.sliding() || level_choice_.sliding() || stage_ == Stage::to_level_choice ||
        stage_ == Stage::back_to_browsing) {
      // Tries again after one frame instead of sixty, so the song starts as soon as the movement
      // ends.
      time_limit_timer_.start(1);
      return;
    }
    start_by_time_limit();
    return;
  }
  time_limit_timer_.start(60);
}

// Uncovers the next cell of the level overview and restarts its own timer until index 11, the last
// of the twelve cells, is reached.
void SongWheel::reveal_cell() {
  if (revealed_cells_ < 11) {
    ++revealed_cells_;
    reveal_timer_.start(2);
  }
}

// Advances the animation first and reads the input afterwards, so a slide that ends in this frame
// has already moved the cursor when the panels act.
void SongWheel::step() {
  glow_.step();
  const PanelInput* panels = screen().find<PanelInput>();
  if (stage_ == Stage::entry) {
    run_entry();
    return;
  }
  // At most one animation a frame, in this order.
  if (banners_.sliding()) {
    // A step other than 0 means that the slide has ended; only then does the cursor move.
    if (const int step = banners_.run_slide()) finish_song_step(step, true);
  } else if (stage_ == Stage::to_level_choice || stage_ == Stage::back_to_browsing) {
    run_style_move();
  } else if (level_choice_.sliding()) {
    level_choice_.run_level_slide();
  } else if (stage_ == Stage::closing) {
    run_closing();
    return;
  }
  if (stage_ == Stage::closing || level_choice_.starting() || !panels) return;
  // The filter window keeps the input to itself, while the animations above still run.
  if (filter_window_open()) return;
  // New songs may reorder the table and the cursor, so they wait until no slide or level choice
  // depends on the present numbers.
  if (stage_ == Stage::browsing && !banners_.sliding()) take_read_songs();
  if (engine().input().key_pressed(engine::keys::f2) && songs() > 0) toggle_favourite();
  if (in_level_choice()) {
    // The level choice comes first, so letters typed there do not open the search.
    level_choice_.step(*panels);
  } else if (!read_search_input(*panels)) {
    read_browsing_input(*panels);
  }
}

// Moves every part towards its resting place by a fixed step; the minimum or maximum stops it
// there even when the distance is no multiple of the step.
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
    // choose_style() refuses a style without charts, in which case the wheel simply stays on
    // browsing.
    if (s.back_to_level_choice && songs() > 0) {
      choose_style(s.style);
      engine::log_line(std::string("selection: back on the level choice, ") +
                       (s.style == game::Style::single ? "single" : "double") + " chart " + std::to_string(s.chart));
    }
    // Cleared whether or not it was used, so a later entry begins with browsing.
    s.back_to_level_choice = false;
  }
}

// Brings songs that the library read in the background into the wheel, spread over several frames.
// While a run is under way each call continues it; otherwise the call looks whether the library
// has read more since the last time.
void SongWheel::take_read_songs() {
  game::Game& g = game();
  if (!read_songs_.running()) {
    // The count is compared on every fifteenth frame. The largest size_t, set in create(), skips
    // that wait so the first look happens at once.
    if (songs_seen_ == g.library.songs_read || (songs_seen_ != std::size_t(-1) && engine().frame_number() % 15 != 0))
      return;
    songs_seen_ = g.library.songs_read;
    const int song = g.selection.song;
    const chart::SongEntry* shown = g.song_table.find(static_cast<std::size_t>(std::max(0, song)));
    // A copy, because follow_library() may load the table again and the entry pointed to would be
    // gone.
    const std::string current = shown ? shown->file : "";
    if (read_songs_.follow_library(g)) {
      // Loaded again in another order: the cursor finds its song where it went, or when it
      // left the channel (pushed out of the songs played last) stays about where it was.
      const auto& songs = g.song_table.songs;
      const auto at = std::find_if(songs.begin(), songs.end(), [&](const auto& s) { return s.file == current; });
      g.selection.song = at != songs.end() ? static_cast<int>(at - songs.begin())
                                           : std::clamp(song, 0, std::max(0, static_cast<int>(songs.size()) - 1));
      level_choice_.forget_charts();
      // The whole index is built again because the songs changed places; index_added() would leave
      // old texts at the new numbers.
      list_.index(g.song_table);
      show_songs();
      return;
    }
    // Nothing new for this channel, so the order stays as it is.
    if (!read_songs_.running()) return;
  }
  // The new songs show once they are all in; their numbers follow the table's, so the
  // current song keeps its own.
  if (!read_songs_.run(g, read_songs_budget)) return;
  list_.index_added(g.song_table);
  show_songs();
}

bool SongWheel::filter_window_open() const { return screen().exists<FilterWindow>(); }

void SongWheel::open_filter_window() {
  // The step that started a song slide with the jump moves no song.
  banners_.rest();
  // A panel still held from the jump would otherwise go on moving songs behind the window.
  repeat_next_timer_.stop();
  repeat_previous_timer_.stop();
  preview_timer_.start(42);
  engine().play_sound("cue_selected");
  screen().create<FilterWindow>();
}

// Returns true when the search line used the keys, so the browsing input must not see them as
// well. The order is renewed before the arrows are read, so they move through the new result.
bool SongWheel::read_search_input(const PanelInput& panels) {
  const SearchLine::Keys keys = search_.read(engine(), panels);
  if (keys.changed) show_songs();
  if (!keys.arrows) return keys.taken;
  const engine::Input& in = engine().input();
  // An arrow against a slide under way is ignored; one in the same direction hurries it.
  if (in.key_pressed(engine::keys::right) && banners_.slide() != Slide::previous && songs() > 0)
    start_song_slide(Slide::next);
  if (in.key_pressed(engine::keys::left) && banners_.slide() != Slide::next && songs() > 0)
    start_song_slide(Slide::previous);
  return true;
}

void SongWheel::toggle_favourite() {
  game::Game& g = game();
  const std::string& digest = g.song_table.songs[static_cast<std::size_t>(g.selection.song)].digest;
  // Favourites are kept by digest, so a song without one cannot be marked.
  if (digest.empty()) return;
  // insert() reports whether the digest was new. If it was already there, the press takes the mark
  // away.
  const bool favourite = g.player_songs.favourites.insert(digest).second;
  if (!favourite) g.player_songs.favourites.erase(digest);
  engine().play_sound(favourite ? "cue_selected" : "cue_back_first");
  // A failed write only shows a message; the change stays in memory.
  if (!game::write_favourite(g, digest, favourite)) g.device.show_toast("The favourite could not be saved.");
}

void SongWheel::read_browsing_input(const PanelInput& panels) {
  if (panels.back_pressed()) {
    close();
    return;
  }
  // landed() stands before the key test because it counts frames and must run even in a frame in
  // which F is pressed.
  if (jump_.landed(panels) || engine().input().key_pressed('F')) {
    open_filter_window();
    return;
  }
  // Checked only after back and the filter window, so the player can leave or change a filter that
  // lets no song through.
  if (songs() == 0) return;
  // A press against the running slide is ignored until that slide has ended.
  if (panels.pressed(Panel::down_right) && banners_.slide() != Slide::previous) {
    start_song_slide(Slide::next);
  } else if (panels.pressed(Panel::down_left) && banners_.slide() != Slide::next) {
    start_song_slide(Slide::previous);
  }
  run_hold_repeat(panels);
  // Letting go ends the repeat, and the preview follows 42 frames later, so no music starts while
  // the player is still moving through the songs.
  if (panels.released(Panel::down_left) || panels.released(Panel::down_right)) {
    preview_timer_.start(42);
    repeat_next_timer_.stop();
    repeat_previous_timer_.stop();
  }
  // During a slide levels_ and the selection still belong to the song being left, so a style
  // chosen now would open the wrong one.
  if (banners_.sliding()) return;
  const engine::Input& in = engine().input();
  if (panels.centre_pressed() || tapped(in, single_button)) {
    choose_style(game::Style::single);
  } else if (panels.second_centre_pressed() || tapped(in, double_button)) {
    choose_style(game::Style::double_play);
  }
}

// Starts a slide, or completes the one already running in that direction. Two quick presses thus
// move two songs, the first without waiting for its animation.
void SongWheel::start_song_slide(Slide slide) {
  if (banners_.slide() == slide) {
    // A second press finishes the step under way at once and starts another.
    finish_song_step(slide == Slide::next ? 1 : -1, true);
    banners_.start_slide(slide);
    engine().play_sound("cue_change");
    return;
  }
  banners_.start_slide(slide);
  stop_preview();
  engine().play_sound("cue_change");
}

// Moves the cursor by one song and renews what depends on it. The banners are put to rest first,
// which ends the slide; without that the same slide would be finished a second time. With no songs
// shown the cursor and the selection stay.
void SongWheel::finish_song_step(int direction, bool reload_banners) {
  game::Game& g = game();
  banners_.rest();
  const int n = songs();
  if (n > 0) {
    position_ = wrap(position_ + direction, n);
    g.selection.song = order_[static_cast<std::size_t>(position_)];
  }
  levels_ = chart::shown_levels(g.song_table, static_cast<std::size_t>(g.selection.song));
  if (reload_banners) load_banners();
}

void SongWheel::run_hold_repeat(const PanelInput& panels) {
  // Armed once per hold: while the timer runs, later frames do not start it again.
  if (banners_.slide() == Slide::next && panels.held(Panel::down_right) && !repeat_next_timer_.running()) {
    repeat_next_timer_.start(48);
    stop_preview();
  }
  if (banners_.slide() == Slide::previous && panels.held(Panel::down_left) && !repeat_previous_timer_.running()) {
    repeat_previous_timer_.start(48);
    stop_preview();
  }
}

// Moves one song for a panel that is still held and sets the timer for the next. The first repeat
// waits 36 frames and later ones 12, so a hold that begins with the flag clear has its repeat
// steps at frames 48, 84, 96 and 108.
void SongWheel::on_repeat_timer(int direction) {
  const PanelInput* panels = screen().find<PanelInput>();
  bool& repeating = direction > 0 ? next_repeating_ : previous_repeating_;
  const Panel panel = direction > 0 ? Panel::down_right : Panel::down_left;
  // The wheel may have left browsing, or the panel may have been let go, since the timer was set;
  // clearing the flag makes the next hold start slowly again.
  if (!panels || !panels->held(panel) || stage_ != Stage::browsing) {
    repeating = false;
    return;
  }
  // The repeat steps leave the banners as they are: decoding five pictures at every step
  // of a fast repeat is work nobody sees.
  finish_song_step(direction, false);
  engine().play_sound("cue_change");
  // When this slide is left to run out, step() finishes it with the banners reloaded, so the
  // pictures catch up after a repeat.
  banners_.start_slide(direction > 0 ? Slide::next : Slide::previous);
  (direction > 0 ? repeat_next_timer_ : repeat_previous_timer_).start(repeating ? 12 : 36);
  repeating = true;
}

void SongWheel::load_banners() {
  if (songs() == 0) return;
  // The middle of the five is the selected song. With fewer than five shown, songs appear more
  // than once because song_at() goes round.
  banners_.show(engine(), game().song_table, {song_at(-2), song_at(-1), song_at(0), song_at(1), song_at(2)});
}

void SongWheel::start_preview() {
  if (stage_ == Stage::closing || level_choice_.starting() || songs() == 0) return;
  const chart::SongTable& table = game().song_table;
  const auto song = static_cast<std::size_t>(game().selection.song);
  // Music that does not pass the check is only logged, and the song can still be chosen.
  if (auto music = library::check_music(table.songs[song].music, game().paths.channels_folder()); !music) {
    engine::log_line("selection: no preview: " + music.reason());
    return;
  }
  // The sample start is in seconds and is passed on in milliseconds: 32.5 becomes 32500.
  game().device.play_preview(table.songs[song].music, table.songs[song].sample_start * 1000);
  game().device.fade_in_preview(1500);
  // A sample of 12 seconds gives 720 frames. The minimum of 1 keeps the timer valid for a length
  // of 0.
  preview_fade_timer_.start(std::max(1, static_cast<int>(table.songs[song].sample_length * 60)));
}

void SongWheel::stop_preview() {
  game().device.stop_preview();
  preview_fade_timer_.stop();
}

// Begins the way back to the channels; run_closing() moves the parts out and destroys the wheel at
// the end.
void SongWheel::close() {
  stop_preview();
  preview_timer_.stop();
  // Has to come before the cue, which it would silence as well.
  engine().audio().stop_all();
  engine().play_sound("cue_back_second");
  if (CommandWindow* window = screen().find<CommandWindow>()) window->destroy();
  if (ChannelCarousel* carousel = screen().find<ChannelCarousel>()) carousel->return_from_wheel();
  // Noted before the stage is overwritten, since closing no longer tells where the wheel was left
  // from.
  closed_from_level_choice_ = in_level_choice();
  stage_ = Stage::closing;
  banners_.stop_slide();
  level_choice_.stop_level_slide();
  // At -1 the overview draws no cell at all.
  revealed_cells_ = -1;
}

void SongWheel::run_closing() {
  frame_y_ -= 30;
  info_y_ -= 30;
  banners_.lift(30);
  side_left_x_ -= 30;
  side_right_x_ += 30;
  single_x_ -= 30;
  double_x_ += 30;
  bottom_bar_y_ = std::min(551.0, bottom_bar_y_ + 2);
  // From its resting place at 231 the frame passes this mark after 16 steps of 30, at -249; after
  // 15 it stands at -219.
  if (frame_y_ < -220) {
    stop_preview();
    destroy();
  }
}

void SongWheel::draw(engine::Graphics& g) {
  engine::Engine& e = engine();
  if (songs() == 0) {
    // An empty channel shows nothing here; the message is for songs hidden by a search or filter.
    if (game().song_table.song_count() == 0 || stage_ == Stage::closing) return;
    // Nothing passes the search or the filter: say so, and how to change them.
    g.draw_sprite(e.sprite("wheel_title_bar"), 0, 480, title_y_);
    g.draw_text(e.font("font_text_bold"), 480, title_y_, "NO SONG MATCHES", engine::HAlign::center,
                engine::VAlign::middle);
    g.draw_text(e.font("font_text"), 480, 250,
                search_.open() || !search_.words().empty() ? "Backspace changes the search, Escape clears it."
                : e.host().has_touch_screen()              ? "Tap both lower corners together to change the filter."
                                                           : "Step on both lower panels (or press F) to change the filter.",
                engine::HAlign::center, engine::VAlign::middle);
    return;
  }
  const game::Selection& s = game().selection;
  const chart::SongTable& table = game().song_table;
  const auto song = static_cast<std::size_t>(s.song);
  // The current banner over the whole screen, dimmed.
  g.draw_sprite_stretched(banners_.picture(e, table, s.song), 0, 0, 0, 960, 540, engine::white, 0.4);

  g.draw_sprite(e.sprite("wheel_info_panel"), 0, info_x_, info_y_);
  if (in_level_choice()) {
    // The blend mode has to be set back after the glow, or everything drawn later would be added
    // to the picture too.
    g.set_blend(engine::Blend::additive);
    g.draw_sprite(e.sprite("wheel_info_glow"), 0, info_x_, info_y_, {.alpha = glow_.shown()});
    g.set_blend(engine::Blend::normal);
    level_choice_.draw_info_panel(g, info_x_, info_y_);
  }

  // The current banner rides with the song frame, except while a song slide moves it.
  const int current = banners_.song(2);
  // The heart of the matter is the middle banner slot, not the selection: during a fast repeat the
  // selection moves on while the slots keep their songs, and the favourite mark must fit the
  // picture.
  banners_.draw_current(e, g, table, frame_x_, frame_y_,
                        game().player_songs.favourites.count(table.songs[static_cast<std::size_t>(current)].digest) > 0);

  g.draw_sprite(e.sprite("wheel_title_bar"), 0, 480, title_y_);
  const bool level_choice = in_level_choice();
  if (level_choice) {
    const char* style = s.style == game::Style::double_play ? "wheel_button_double" : "wheel_button_single";
    // In the level choice both buttons carry the chosen style, and they glow after the first of
    // the start taps.
    for (double x : {single_x_, double_x_}) {
      g.draw_sprite(e.sprite(style), 1, x, 460);
      if (level_choice_.start_taps() == 1) {
        g.set_blend(engine::Blend::additive);
        g.draw_sprite(e.sprite(style), 2, x, 460, {.alpha = glow_.shown()});
        g.set_blend(engine::Blend::normal);
      }
    }
  } else {
    // A dimmed button is one choose_style() would refuse, because the song has no chart of that
    // style.
    g.draw_sprite(e.sprite("wheel_button_single"), 0, single_x_, 460,
                  {.alpha = levels_.single_levels.empty() ? 0.35 : 1});
    g.draw_sprite(e.sprite("wheel_button_double"), 0, double_x_, 460,
                  {.alpha = levels_.double_levels.empty() ? 0.35 : 1});
  }

  // The neighbours: during the slide every slot moves; at rest they sit in the side frames.
  banners_.draw_neighbours(e, g, table, side_left_x_, side_right_x_);
  // Drawn after the neighbours, so the frames cover the edges of their pictures.
  g.draw_sprite(e.sprite("wheel_side_frame"), 0, side_left_x_, 210);
  g.draw_sprite(e.sprite("wheel_side_frame"), 0, side_right_x_, 210);
  g.draw_sprite(e.sprite("wheel_song_frame"), 0, frame_x_, frame_y_);

  if (stage_ != Stage::closing && !level_choice) {
    g.draw_text(e.font("font_text_bold"), 480, title_y_, chart::upper_case(table.songs[song].title),
                engine::HAlign::center, engine::VAlign::middle);
    draw_mini_hexagons(g);
  }
  // Tests the stage itself, so the density waits until the move to the level choice has ended.
  if (stage_ == Stage::level_choice) level_choice_.draw_density(g, title_y_);
  level_choice_.draw_carousel(g, carousel_y_);
}

void SongWheel::draw_overlay(engine::Graphics& g) {
  engine::Engine& e = engine();
  const ChannelCarousel* carousel = screen().find<ChannelCarousel>();
  const double bar_y = carousel ? carousel->top_bar_y() : 53;
  const std::string summary = song_list_summary(game().settings.song_list);
  // What narrows the wheel stands under the top bar's channel name.
  std::string narrowing = summary;
  // While the line is open it shows the words itself.
  if (!search_.words().empty() && !search_.open())
    narrowing = "\"" + search_.words() + "\"" + (summary.empty() ? "" : ", " + summary);
  if (!narrowing.empty()) {
    const std::string count = std::to_string(songs()) + " of " + std::to_string(game().song_table.song_count());
    g.draw_text(e.font("font_small"), 360, bar_y + 26, narrowing + " (" + count + ")", engine::HAlign::right,
                engine::VAlign::middle, engine::Color{255, 220, 120});
  }
  // Only the last ten counts are shown, and nothing once the count has reached 0 or a start is
  // under way.
  if (timeout_ > 0 && timeout_ <= 10 && !level_choice_.starting() && stage_ != Stage::closing)
    g.draw_text_outline(e.font("font_heading"), 480, 96, 2, "The song starts in " + std::to_string(timeout_) + " s",
                        engine::Color{255, 220, 120}, engine::black, engine::HAlign::center, engine::VAlign::middle);
  // The search line lies over the top bar while it is open.
  if (search_.open()) search_.draw(engine(), g, bar_y, songs());
}

// Selects the style and begins the move to the level choice. A style without charts changes
// nothing, so the level choice is not entered with an empty list.
void SongWheel::choose_style(game::Style style) {
  const bool single = style == game::Style::single;
  if ((single ? levels_.single_levels : levels_.double_levels).empty()) return;
  game().selection.style = style;
  stage_ = Stage::to_level_choice;
  level_choice_.open();
}

void SongWheel::async_http(const engine::HttpEvent& event) { level_choice_.take_reply(event); }

void SongWheel::run_style_move() {
  const bool single = game().selection.style == game::Style::single;
  if (stage_ == Stage::to_level_choice) {
    frame_x_ = toward(frame_x_, single ? 669 : 265, 18);
    info_x_ = toward(info_x_, single ? 289 : 645, 18);
    side_left_x_ = toward(side_left_x_, -100, 18);
    side_right_x_ = toward(side_right_x_, 1060, 18);
    carousel_y_ = toward(carousel_y_, LevelChoice::carousel_shown, 17);
    // The left side frame and the carousel decide the end. The frame covers 226 pixels at 18 a
    // frame, 13 frames, and the other parts moved sideways need no longer than that.
    if (side_left_x_ <= -100 && carousel_y_ <= LevelChoice::carousel_shown) stage_ = Stage::level_choice;
  } else {
    frame_x_ = toward(frame_x_, 480, 18);
    info_x_ = toward(info_x_, 480, 18);
    side_left_x_ = toward(side_left_x_, 126, 18);
    side_right_x_ = toward(side_right_x_, 832, 18);
    carousel_y_ = toward(carousel_y_, LevelChoice::carousel_hidden, 17);
    if (side_left_x_ >= 126 && carousel_y_ >= LevelChoice::carousel_hidden) stage_ = Stage::browsing;
  }
}

// Starts the selected song without a press. Outside the level choice it prefers single and takes
// double when there is no single chart; a song with neither starts nothing.
void SongWheel::start_by_time_limit() {
  if (level_choice_.starting() || songs() == 0) return;
  game::Game& g = game();
  if (!in_level_choice()) {
    if (!levels_.single_levels.empty()) {
      g.selection.style = game::Style::single;
    } else if (!levels_.double_levels.empty()) {
      g.selection.style = game::Style::double_play;
    } else {
      return;
    }
    stage_ = Stage::level_choice;  // so the chart is limited to the chosen list
  }
  level_choice_.start_by_time_limit();
}

// Draws the overview as three rows of four cells per block; cell 6 is row 1, column 2. The cells
// appear empty one after another, and the levels fill in together once the last is uncovered.
// Levels beyond the twelfth have no cell.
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
      // Picture 0 is the empty cell, 1 the filled single cell and 2 the filled double cell.
      g.draw_sprite(hex, filled ? 1 + block : 0, x, y);
      if (filled)
        g.draw_text_outline(font, x, y, 2, levels[static_cast<std::size_t>(k)], engine::white, engine::black,
                            engine::HAlign::center, engine::VAlign::middle);
    }
  }
}

}  // namespace selection
