/*
 * Runs the channel choice: a row of three slots around the shown channel, which slides sideways to
 * change channel and drops out of the way to open one. Which channel a slot holds is worked out
 * from the channel list and selection.shown_channel, so changing that one number moves the whole
 * row. Opening fills the song table a little each frame and then creates the SongWheel. The
 * carousel lives on beneath the wheel, drawing the top bar but reading no input, until
 * return_from_wheel() brings the row back. Each step runs the intro alone at first, then the
 * slide, then either a channel reload or the input.
 */
#include "select/channel_carousel.hpp"

#include <algorithm>

#include "chart/text_conventions.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "ui/screen_frame.hpp"
#include "select/channel_songs.hpp"
#include "select/panel_input.hpp"
#include "select/song_wheel.hpp"
#include "select/stepping.hpp"

namespace selection {
namespace {

constexpr double top_bar_rest = 53, row_rest = 165, row_out_of_the_way = 530;
// The slots are 300 apart, so a sideways slide at 16 a frame takes 19 frames.
constexpr double left_slot = 55, centre_slot = 355, right_slot = 655;
constexpr double slide_speed = 16, fade_speed = 0.05;
constexpr engine::Rect centre_picture{356, 202, 607, 372};
constexpr double picture_size = game::channel_picture_size;
// Of a frame's 16.7 ms, what filling the song table may take.
constexpr std::chrono::microseconds loading_budget{6000};

}  // namespace

bool ChannelCarousel::library_empty() const { return channels_.empty(); }

// Falls back to the first position when the shown channel is not listed, so the result can index
// any list that is not empty.
int ChannelCarousel::shown_position() const {
  auto at = std::find(channels_.begin(), channels_.end(), game().selection.shown_channel);
  return at == channels_.end() ? 0 : static_cast<int>(at - channels_.begin());
}

int ChannelCarousel::slot_channel(int slot) const {
  const int count = static_cast<int>(channels_.size());
  if (count == 0) return game::Selection::no_channel;
  // Slot 1 is the shown channel, 0 and 2 its neighbours around the ring. With five channels and
  // the first one shown, slot 0 wraps from -1 to 4. With a single channel all three slots hold it.
  return channels_[static_cast<std::size_t>(wrap(shown_position() + slot - 1, count))];
}

void ChannelCarousel::list_channels() {
  channels_ = carousel_channels(game());
  // Remembers how many songs this list was made from; step() compares the count to see when the
  // list is out of date.
  songs_seen_ = game().library.songs_read;
  game::Selection& s = game().selection;
  if (std::find(channels_.begin(), channels_.end(), s.shown_channel) == channels_.end())
    s.shown_channel = channels_.empty() ? 0 : channels_.front();
}

bool ChannelCarousel::wheel_open() const { return screen().exists<SongWheel>(); }

void ChannelCarousel::create() {
  game::Selection& s = game().selection;
  list_channels();
  // The library may have been rebuilt since: a channel that is gone is no longer loaded.
  if (std::find(channels_.begin(), channels_.end(), s.channel) == channels_.end() ||
      static_cast<std::size_t>(std::max(0, s.song)) >= game().song_table.song_count()) {
    // Channel and table are reset together because open_channel() skips loading when the two
    // channel numbers agree. A channel left here with an empty table would open a wheel without
    // songs. The test also catches a song number beyond the table, which includes an empty table.
    s.channel = game::Selection::no_channel;
    game().song_table.clear();
  }
  engine().audio().play_music(engine().assets().sound_path("music_title"), true);
  if (s.channel != game::Selection::no_channel) {
    // Back from a song: straight to the wheel of the same channel and song.
    s.shown_channel = s.channel;
    engine().audio().stop_all();
    engine().play_sound("cue_change");
    // No loading is started, as the table still holds this channel's songs; the slide only has to
    // move the row away and create the wheel.
    slide_ = Slide::open;
  }
}

// selecting_ stays false until the row is back in place, so a press during the return does
// nothing.
void ChannelCarousel::return_from_wheel() {
  slide_ = Slide::back_from_wheel;
  list_channels();  // the favourites and the songs played may have changed
}

void ChannelCarousel::step() {
  backdrop_.step();
  // While the library still reads songs, the channels they fill show up as they come.
  const game::LibraryState& library = game().library;
  // At most one listing in 15 frames, and none during a slide, where a new list could change the
  // channels in the moving slots.
  if (songs_seen_ != library.songs_read && engine().frame_number() % 15 == 0 && slide_ == Slide::none) list_channels();
  ring_angle_ += 0.1;
  if (!intro_done_) {
    top_bar_y_ = std::min(top_bar_rest, top_bar_y_ + 12);
    row_y_ = std::max(row_rest, row_y_ - 18);
    // The row alone decides when the intro ends. The top bar is moved nowhere else, so it has to
    // arrive no later than the row.
    intro_done_ = row_y_ <= row_rest;
    return;
  }
  run_slide();
  // A reload shuts out the input, so no channel can be opened or changed while its songs are being
  // read again. left_ does the same once the main menu has been asked for.
  if (reloading_ >= 0) {
    run_reload();
  } else if (selecting_ && !left_) {
    read_input();
  }
}

void ChannelCarousel::start_reload() {
  game::Game& g = game();
  // The sideways step the jump's first foot began does not happen.
  slide_ = Slide::none;
  // The slots must go back as well: with slide_ at none, run_slide() returns early and would leave
  // them where the broken-off slide had brought them.
  slot_x_ = {left_slot, centre_slot, right_slot};
  slot_alpha_ = {0, 1, 0};
  const int channel = g.selection.shown_channel;
  if (channel < 0 || static_cast<std::size_t>(channel) >= g.library.channel_names.size()) {
    engine().play_sound("cue_back_first");  // the channels made of the whole library have no folder
    return;
  }
  engine().play_sound("cue_selected");
  reload_.start_channel(g, static_cast<std::size_t>(channel));
  // Holds the channel's number while the reload runs and -1 otherwise. The number is kept here so
  // that the end of the reload does not depend on the shown channel.
  reloading_ = channel;
}

void ChannelCarousel::run_reload() {
  game::Game& g = game();
  // One portion is done per step, so the screen goes on drawing the progress. Only after the last
  // portion is the channel finished and the list made again.
  if (reload_.run_steps(g)) return;
  reload_.finish_channel(g, static_cast<std::size_t>(reloading_));
  reloading_ = -1;
  list_channels();
}

void ChannelCarousel::read_input() {
  const PanelInput* panels = screen().find<PanelInput>();
  if (!panels) return;
  // Comes before the test for an empty library, so a player without songs can still get back to
  // the menu.
  if (panels->back_pressed()) {
    left_ = true;
    engine().audio().stop_all();
    engine().goto_screen(game::screens::main_menu);
    return;
  }
  if (library_empty()) return;
  // Asked before the test for a running slide, because the first foot of the jump has usually
  // started one. No reload begins while the library is still adding songs.
  if (jump_.landed(*panels) && !game().library.adding_songs()) {
    start_reload();
    return;
  }
  if (slide_ != Slide::none) return;
  if (panels->pressed(Panel::down_left)) {
    engine().play_sound("cue_change");
    slide_ = Slide::previous;
    return;
  }
  if (panels->pressed(Panel::down_right)) {
    engine().play_sound("cue_change");
    slide_ = Slide::next;
    return;
  }
  bool tapped = panels->centre_pressed() || panels->second_centre_pressed();
  for (const engine::Touch& t : engine().input().touches())
    tapped = tapped || (t.pressed && centre_picture.contains(t.x, t.y));
  if (tapped) open_channel();
}

void ChannelCarousel::open_channel() {
  game::Game& g = game();
  engine().audio().stop_music();
  engine().play_sound("cue_selected");
  // The channel whose songs are already in the table opens without loading them again.
  if (g.selection.channel != g.selection.shown_channel) loading_.start(g, g.selection.shown_channel);
  slide_ = Slide::open;
}

void ChannelCarousel::run_slide() {
  int& shown = game().selection.shown_channel;
  switch (slide_) {
    case Slide::none: return;
    case Slide::previous:
      // The row moves right: the centre picture fades out towards the right slot while the left
      // one fades in at the centre.
      slot_x_[1] = std::min(right_slot, slot_x_[1] + slide_speed);
      slot_x_[0] = std::min(centre_slot, slot_x_[0] + slide_speed);
      slot_alpha_[1] = std::max(0.0, slot_alpha_[1] - fade_speed);
      slot_alpha_[0] = std::min(1.0, slot_alpha_[0] + fade_speed);
      if (slot_x_[0] >= centre_slot) {
        // slot_channel() still reads the old shown channel here. The assignment then makes the
        // left neighbour the centre one, and the reset at the end of the method puts the slots
        // back in the same frame, so the picture does not jump.
        shown = slot_channel(0);
        slide_ = Slide::none;
      }
      break;
    case Slide::next:
      slot_x_[1] = std::max(left_slot, slot_x_[1] - slide_speed);
      slot_x_[2] = std::max(centre_slot, slot_x_[2] - slide_speed);
      slot_alpha_[1] = std::max(0.0, slot_alpha_[1] - fade_speed);
      slot_alpha_[2] = std::min(1.0, slot_alpha_[2] + fade_speed);
      if (slot_x_[2] <= centre_slot) {
        shown = slot_channel(2);
        slide_ = Slide::none;
      }
      break;
    case Slide::open:
      // From 165 to 530 at 54 a frame takes 7 frames.
      row_y_ = std::min(row_out_of_the_way, row_y_ + 54);
      // The songs go into the table while the row moves away; the wheel waits for the last.
      if (loading_.running() && !loading_.run(game(), loading_budget)) return;
      // The row stops at its limit, so this stays true however long the loading lasts, and the
      // wheel is created in the frame that loads the last song. Input is switched off at the same
      // moment.
      if (row_y_ >= row_out_of_the_way) {
        slide_ = Slide::none;
        selecting_ = false;
        if (!wheel_open()) screen().create<SongWheel>();
      }
      return;
    case Slide::back_from_wheel:
      row_y_ = std::max(row_rest, row_y_ - 18);
      if (row_y_ <= row_rest) {
        slide_ = Slide::none;
        selecting_ = true;
        // Opening the channel stopped the title music, so it is started again once the row is
        // back.
        engine().audio().play_music(engine().assets().sound_path("music_title"), true);
      }
      return;
  }
  // Reached only from the two sideways slides. Besides moving the slots it completes the fade: 19
  // frames of 0.05 bring the new centre picture to 0.95, and this sets it to 1.
  if (slide_ == Slide::none) {
    slot_x_ = {left_slot, centre_slot, right_slot};
    slot_alpha_ = {0, 1, 0};
  }
}

void ChannelCarousel::draw(engine::Graphics& g) {
  engine::Engine& e = engine();
  // Under the wheel the glow is drawn at 0.
  ui::draw_glowing_background(e, g, "bg_hexagons", wheel_open() ? 0 : backdrop_.shown());
  if (library_empty() && game().library.adding_songs()) {
    g.draw_text(e.font("font_heading"), 480, 250, "Reading your songs...", engine::HAlign::center,
                engine::VAlign::middle);
    return;
  }
  if (library_empty()) {
    const std::string folder = game().paths.channels_folder();
    g.draw_text(e.font("font_heading"), 480, 220, "There are no songs to play yet.", engine::HAlign::center,
                engine::VAlign::middle);
    g.draw_text(e.font("font_text"), 480, 270, "Put each song in a folder of its own inside a channel folder of",
                engine::HAlign::center, engine::VAlign::middle);
    g.draw_text(e.font("font_text_bold"), 480, 300, folder, engine::HAlign::center, engine::VAlign::middle);
    g.draw_text(e.font("font_text"), 480, 330, "and start the game again.", engine::HAlign::center,
                engine::VAlign::middle);
    return;
  }
  const double centre_y = row_y_ + picture_size / 2;
  if (!wheel_open()) {
    g.draw_sprite(e.sprite("select_channel_ring"), 0, 480, centre_y,
                  {.angle = ring_angle_, .alpha = backdrop_.shown()});
    g.draw_text(e.font("font_heading"), 480, 440, "Select a channel to play!", engine::HAlign::center,
                engine::VAlign::middle);
  }
  const auto& pictures = game().library.channel_pictures;
  for (int slot = 0; slot < 3; ++slot) {
    // At rest only the centre slot is visible; the side slots have alpha 0 until a slide fades one
    // in.
    if (slot_alpha_[slot] <= 0) continue;
    const int channel = slot_channel(slot);
    // A channel made of the whole library has a number outside the folder pictures, negative or
    // too large. The test therefore has to come before pictures is indexed.
    const bool folder = channel >= 0 && static_cast<std::size_t>(channel) < pictures.size();
    const engine::Sprite* picture =
        folder && pictures[channel].valid() ? &pictures[channel] : &e.sprite("channel_default");
    g.draw_sprite_stretched(*picture, 0, slot_x_[slot], row_y_, picture_size, picture_size, engine::white,
                            slot_alpha_[slot]);
    // The channels made of the whole library have no folder picture: their name, on a band
    // over the picture's own words, says what they hold.
    if (!folder) {
      const double x = slot_x_[slot];
      g.draw_rect({x + 8, row_y_ + 150, x + picture_size - 8, row_y_ + 215}, engine::Color{10, 14, 40},
                  slot_alpha_[slot]);
      g.draw_text_outline(e.font("font_heading"), x + picture_size / 2, row_y_ + 182, 2,
                          chart::upper_case(channel_name(game(), channel)), engine::white, engine::black, engine::HAlign::center,
                          engine::VAlign::middle, 1, slot_alpha_[slot]);
    }
  }
}

void ChannelCarousel::draw_overlay(engine::Graphics& g) {
  engine::Engine& e = engine();
  const game::Game& gm = game();
  g.draw_sprite(e.sprite("select_top_bar"), 0, 480, top_bar_y_);
  const SongWheel* wheel = screen().find<SongWheel>();
  // The hexagon holds the seconds of the time limit, when there is one.
  if (wheel && wheel->timeout() > 0)
    g.draw_text(e.font("font_large_bold"), 480, top_bar_y_ - 8, std::to_string(wheel->timeout()),
                engine::HAlign::center, engine::VAlign::middle);
  if (reloading_ >= 0 && static_cast<std::size_t>(reloading_) < gm.library.channel_names.size())
    g.draw_text(e.font("font_small"), 480, 500,
                "Reading " + gm.library.channel_names[reloading_] + " again: " + std::to_string(reload_.index()) +
                    " of " + std::to_string(reload_.total()) + " songs",
                engine::HAlign::center, engine::VAlign::middle);
  if (gm.library.adding_songs())
    g.draw_text(e.font("font_small"), 480, 480,
                "Adding songs: " + std::to_string(gm.library.songs_read) + " of " +
                    std::to_string(gm.library.songs_listed),
                engine::HAlign::center, engine::VAlign::middle, engine::Color{255, 220, 120});
  // This line shares its place with the reload's at y 500. The two do not meet, since no channel
  // can be opened during a reload.
  if (loading_.running() && loading_.loaded() > 0)
    g.draw_text(e.font("font_small"), 480, 500,
                "Loading songs: " + std::to_string(loading_.loaded()) + " of " + std::to_string(loading_.total()),
                engine::HAlign::center, engine::VAlign::middle);
  // The titles, each fitted into its half of the bar so that neither reaches the hexagon.
  const auto title = [&](double centre, const std::string& text) {
    // Centred at 275, a title this wide spans 135 to 415, and its counterpart at 685 starts at
    // 545. A text of 350 is drawn at 280 / 350 = 0.8.
    constexpr double widest = 280;
    const engine::Font& font = e.font("font_heading");
    const double width = g.text_width(font, text);
    g.draw_text(font, centre, top_bar_y_ - 8, text, engine::HAlign::center, engine::VAlign::middle, engine::white,
                1, width > widest ? widest / width : 1);
  };
  constexpr double left_centre = 275, right_centre = 685;
  const int channel = slot_channel(1);
  // On the wheel the song's category joins the channel's name, unless they are one name.
  // The search line covers both while it is open.
  const bool song_shown = wheel && gm.song_table.song_count() > 0;
  // The selected song may be negative or past the end of the table. song_shown guarantees at least
  // one song, so the upper limit is never below 0, which std::clamp requires.
  const int shown_song = song_shown ? std::clamp(gm.selection.song, 0, int(gm.song_table.song_count()) - 1) : 0;
  const std::string category = song_shown ? gm.song_table.songs[static_cast<std::size_t>(shown_song)].category : "";
  if (channel != game::Selection::no_channel && !(wheel && wheel->searching())) {
    const TopBarTitles titles = top_bar_titles(channel_name(gm, channel), category);
    title(left_centre, titles.left);
    if (!titles.right.empty()) title(right_centre, titles.right);
  }
  // The category needs a wheel, so the right half of the bar is free for this fixed title while
  // none is open.
  if (!wheel_open()) {
    title(right_centre, "Pellomira");
    const bool touch = e.host().has_touch_screen();
    const char* hint = library_empty()
                           ? (touch ? "Upper corners: back to the menu" : "Esc, Q or E: back to the menu")
                       : touch ? "Lower corners: channel    Tap the picture: open    Both lower corners: read the channel "
                                 "again    Upper corners: menu"
                               : "Z/C: channel    S or a click on the picture: open    Z and C together: "
                                 "read the channel again    Q/E: menu";
    g.draw_text(e.font("font_small"), 480, 520, hint, engine::HAlign::center, engine::VAlign::middle, engine::white,
                0.8);
  }
}

}  // namespace selection
