/*
 * Prepares the selected song's music and background while the loading pictures show, then reads
 * its chart into the play state and moves on to scroll alignment. create() starts the device's
 * work and a chain of two timers: the first loads the background twice, the second reads the
 * chart. step() can cut that chain short on Enter, and it also polls a picture still being read.
 * Both routes end in read_chart(), where the refusals of music and chart are told to the player;
 * read_ lets it through only once.
 */
#include "play/chart_loading_screen.hpp"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "chart/chart_loading.hpp"
#include "chart/song_header.hpp"
#include "chart/ssc_reader.hpp"
#include "chart/text_conventions.hpp"
#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "game/game.hpp"
#include "library/song_files.hpp"
#include "play/conductor.hpp"

namespace play {
namespace {
// The selected song, or nothing.
const chart::SongEntry* selected_song(const game::Game& g) {
  // A negative selection is looked up as song 0, since casting it to size_t directly would give a
  // huge index.
  return g.song_table.find(static_cast<std::size_t>(std::max(0, g.selection.song)));
}

// Where the song's music and pictures must lie: the channels folder for a song of the
// library, the chart file's folder for one played with --play.
std::string song_media_folder(const game::Game& g) {
  const chart::SongEntry* song = selected_song(g);
  return g.play.run.command_mode && song ? chart::song_folder(song->file) : g.paths.channels_folder();
}

// Whether the selected song's music can be played.
engine::Checked<> check_selected_music(const game::Game& g) {
  const chart::SongEntry* song = selected_song(g);
  if (!song) return engine::refuse("This song has no music file.");
  return library::check_music(song->music, song_media_folder(g));
}
}  // namespace

engine::Screen& create_play_screen(game::Game& g) {
  const bool portrait = game::portrait_play(g);
  engine::Screen& play_screen = g.engine.make_screen(game::screens::play, portrait ? 540 : 960, portrait ? 960 : 540);
  g.play.chart.play_screen = &play_screen;
  return play_screen;
}

engine::Checked<> read_selected_chart(game::Game& g) {
  PlayState& p = g.play;
  const game::Selection& s = g.selection;
  const chart::SongEntry* song = selected_song(g);
  // A negative chart number reads as 0; a number equal to the list's size is already refused, so
  // with two locators only 0 and 1 pass.
  const auto lvl = static_cast<std::size_t>(std::max(0, s.chart));
  const std::vector<std::string>* locators = !song                                 ? nullptr
                                             : s.style == game::Style::double_play ? &song->double_locators
                                                                                   : &song->single_locators;
  if (!locators || lvl >= locators->size()) return engine::refuse("This song has no such chart");
  p.chart.file_text = chart::read_file(song->file);
  chart::LoadedChart loaded = chart::load_chart(p.chart.file_text, (*locators)[lvl], static_cast<int>(s.style));
  // A refusal here leaves file_text already replaced, while the offset, lists and panel count keep
  // their earlier values.
  if (!loaded.refusal.empty()) return engine::refuse("This chart cannot be played: " + loaded.refusal);
  p.chart.offset = loaded.offset;
  p.chart.song_lists = std::move(loaded.song);
  p.chart.lists = std::move(loaded.lists);
  p.layout.panels = loaded.panels;
  // Has to follow the move of loaded.lists above, because the alignment works from the scrolls now
  // held in the play state.
  p.chart.alignment = chart::start_scroll_alignment(std::move(loaded.raw_stream), p.chart.lists.scrolls);
  p.chart.scrolls_aligned = true;
  return {};
}

void refuse_chart(game::Game& g, const std::string& reason) {
  engine::log_line("play: " + reason);
  if (g.play.run.command_mode) {
    std::fprintf(stderr, "pellomira: %s\n", reason.c_str());
    g.engine.quit(3);
    return;
  }
  g.device.show_toast(reason);
  g.engine.goto_screen(game::screens::loading);
}

void ChartLoader::create() {
  game::Game& g = game();
  PlayState& p = g.play;
  const engine::Screen& play_screen = create_play_screen(g);
  if (play_screen.height() > play_screen.width()) g.device.set_portrait();
  p.chart.background = engine::Sprite{};
  p.chart.background_loaded = false;

  // A song whose music cannot be played is refused before anything is prepared.
  music_ = check_selected_music(g);
  if (!music_) {
    // The refusal waits for the timer, so it is given by read_chart() and not from within
    // create(); background_timer_ is never started on this path.
    read_timer_.start(1);
    return;
  }
  const chart::SongEntry& song = *selected_song(g);  // its music was found
  g.device.prepare_song(song.music);
  const std::string background = g.paths.cache_folder() + "/background.jpg";
  std::error_code ignored;
  // A picture left by an earlier song must go first: work_done() takes the file's existence as the
  // sign that this song's background is written. The error code keeps a failed removal from
  // throwing.
  if (engine::file_exists(background)) std::filesystem::remove(background, ignored);
  if (song.background != chart::undefined) {
    const std::string& picture = song.background;
    if (auto checked = library::check_song_media(picture, song_media_folder(g), library::picture_file_limit);
        !checked) {
      engine::log_line("play: the background " + picture + " " + checked.reason() + "; the built-in one is shown");
    } else {
      // Set only when the device is really asked for a picture; otherwise work_done() would wait
      // for a file that nobody writes. A refused picture does not stop the song.
      wants_background_ = true;
      g.device.save_resized_jpeg_beside_frames(picture, 960, 540, "background");
    }
  }
  background_timer_.start(120);
}

void ChartLoader::load_background() {
  PlayState& p = play();
  const std::string path = game().paths.cache_folder() + "/background.jpg";
  // The second load replaces the first: the device may still have been writing it. A
  // picture that has not changed since is not decoded again (a long frame in a browser).
  std::error_code error;
  // Stays empty when the file is absent or its time cannot be read, and both cases show the
  // built-in picture.
  std::optional<PictureStamp> stamp;
  if (const auto size = engine::file_size(path)) {
    const auto written = std::filesystem::last_write_time(path, error);
    if (!error) stamp = PictureStamp{*size, written};
  }
  // While a reading runs, the file is compared with the one being read, otherwise with the one
  // last shown. background_loaded is needed in the second test: at the start background_stamp_ is
  // empty too, and a missing file would match it and never be marked as loaded.
  if (reading_.under_way() ? stamp == reading_stamp_ : p.chart.background_loaded && stamp == background_stamp_) return;
  reading_stamp_ = stamp;
  if (!stamp) {
    reading_ = engine::PictureReading{};
    show_background(engine::Sprite{});
    return;
  }
  reading_ = engine().graphics().read_beside_frames(path);
  // A reading that is already finished is shown at once; otherwise step() asks again each frame.
  take_background();
}

void ChartLoader::take_background() {
  if (std::optional<engine::Sprite> read = engine().graphics().take_read_picture(reading_)) show_background(std::move(*read));
}

void ChartLoader::show_background(engine::Sprite picture) {
  PlayState& p = play();
  picture.center_origin();
  p.chart.background = std::move(picture);
  p.chart.background_loaded = true;
  // The stamp moves over only when its picture is shown, so load_background() compares later files
  // with what is on screen.
  background_stamp_ = reading_stamp_;
}

// Twice a second apart (the device may still have been writing the picture), then the
// chart a second later.
void ChartLoader::background_step() {
  // With 60 counts to a second, the loads fall at 120 and 180, the third call at 240 starts
  // read_timer_, and the chart is read at 300, five seconds after create().
  if (background_loads_ < 2) {
    load_background();
    ++background_loads_;
    background_timer_.start(60);
  } else {
    read_timer_.start(60);
  }
}

bool ChartLoader::work_done() const {
  game::Game& g = game();
  if (!music_) return true;
  // A decoder failure counts as done, so Enter leads on to the message instead of waiting for a
  // duration that will not come.
  const bool music_done = g.device.song_duration_ms() > 0 || !g.device.song_failure().empty();
  const bool background_done = !wants_background_ || engine::file_exists(g.paths.cache_folder() + "/background.jpg");
  return music_done && background_done;
}

void ChartLoader::step() {
  // Comes before the waiting read below, so that a picture finishing in this frame lets the chart
  // be read in the same frame.
  if (reading_.under_way()) take_background();
  if (read_waiting_) read_chart();
  if (read_ || !game().panels.menu().enter || !work_done()) return;
  // Without this the timer chain would go on loading the background after Enter. The load that
  // follows picks up a file written since the last timed load.
  background_timer_.stop();
  if (music_) load_background();
  read_chart();
}

void ChartLoader::read_chart() {
  if (read_) return;
  // The background being read is shown by the play: it is waited for.
  read_waiting_ = reading_.under_way();
  if (read_waiting_) return;
  // Set before any refusal, so neither the timer nor a later Enter can report or load the chart a
  // second time.
  read_ = true;
  read_timer_.stop();
  game::Game& g = game();
  if (!music_) {
    refuse_chart(g, music_.reason());
    return;
  }
  // The music has had four seconds to decode; a decoder that gave up says why.
  if (const std::string failure = g.device.song_failure(); !failure.empty()) {
    const std::string music = selected_song(g)->music;
    refuse_chart(g, "The music file " + music + " cannot be played (" + failure + "), so this song cannot be played.");
    return;
  }
  if (const engine::Checked<> chart = read_selected_chart(g); !chart) {
    refuse_chart(g, chart.reason());
    return;
  }
  engine().goto_screen(game::screens::scroll_alignment);
}

void ChartLoader::draw(engine::Graphics& g) {
  const PlayState& p = play();
  if (!p.chart.background_loaded) return;
  // The empty sprite that load_background() shows for a missing picture is not valid, which is how
  // the built-in banner gets chosen.
  const engine::Sprite& back = p.chart.background.valid() ? p.chart.background : engine().sprite("banner_default");
  g.draw_sprite_stretched(back, 0, 0, 0, 960, 540);
}

}  // namespace play
