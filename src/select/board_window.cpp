/*
 * Draws the chosen chart's board over the song wheel and lets the player pick a score and watch
 * its replay. The board is not copied: each call fetches it from the wheel's level choice, so the
 * rows may change or vanish between frames and the row number is checked again before use.
 * Watching runs from watch(), which starts the download, through async_http(), which receives the
 * parsed result, to watch_replay(), which finds the song, fills in the selection and changes the
 * screen. A non-zero download_ marks the time in between, when the window can be closed but no
 * score chosen.
 */
#include "select/board_window.hpp"

#include <algorithm>

#include "chart/text_conventions.hpp"
#include "engine/core/files.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "game/server_api.hpp"
#include "play/replay_files.hpp"
#include "select/panel_input.hpp"
#include "select/song_wheel.hpp"
#include "select/stepping.hpp"

namespace selection {
namespace {

constexpr engine::Rect box{110, 56, 850, 504};
// rows_top is the middle of the first row, not its upper edge. Ten rows have their middles at 156
// to 426 and fill 141 to 441, just above the line with the player's own score at 460.
constexpr double row_height = 30, rows_top = 156;
// The columns' left edges (the score's right edge).
constexpr double rank_x = 130, player_x = 180, country_x = 330, score_right = 620, grade_x = 650, date_x = 720;

// A replay as read on the worker thread, or why it is none.
struct DownloadedReplay {
  std::optional<rules::Replay> replay;
  std::string error;
};

// The result travels inside a std::any, and async_http() casts it back to exactly
// DownloadedReplay, so the two must change together. A body that cannot be read is still a result:
// it has no replay and carries the reason.
std::any read_downloaded_replay(std::string_view body) {
  DownloadedReplay downloaded;
  engine::Checked<rules::Replay> read = rules::read_replay(body);
  if (read) {
    downloaded.replay = std::move(*read);
  } else {
    downloaded.error = read.reason();
  }
  return downloaded;
}

const ChartBoard* board_of(const engine::Screen& screen) {
  const SongWheel* wheel = screen.find<SongWheel>();
  return wheel ? &wheel->level_choice().chart_board() : nullptr;
}

// Gives 0 unless the board is held. Callers rely on this: a count above 0 also proves that there
// is a wheel and a board to read rows from.
int row_count(const engine::Screen& screen) {
  const ChartBoard* board = board_of(screen);
  return board && board->state == ChartBoard::State::held ? static_cast<int>(board->board.rows.size()) : 0;
}

}  // namespace

void BoardWindow::create() { opened_frame_ = engine().frame_number(); }

void BoardWindow::step() {
  const PanelInput* panels = screen().find<PanelInput>();
  // The frame in which the window was created is skipped, or the same press of B that opened it
  // would close it at once.
  if (engine().frame_number() == opened_frame_ || !panels) return;
  if (engine().input().key_pressed(engine::Key{'B'}) || panels->back_pressed()) {
    close();
    return;
  }
  // Placed after the closing keys, so that a download freezes the choice of score but does not
  // hold the player in the window.
  if (downloading()) return;
  if (panels->pressed(Panel::down_right)) move(1);
  if (panels->pressed(Panel::down_left)) move(-1);
  bool chosen = panels->centre_pressed() || panels->second_centre_pressed();
  for (const engine::Touch& touch : engine().input().touches()) {
    // A tap counts when the finger lifts. Touches above the first row are dropped here, which also
    // keeps the difference below from going negative, where the cast would round towards row 0.
    if (!touch.released || touch.y < rows_top - row_height / 2 || touch.x < box.x1 || touch.x > box.x2) continue;
    // With the list at its top, a tap at y 200 gives (200 - 141) / 30 = 1.97, so row 1, whose band
    // runs from 171 to 201.
    const int row = first_shown_ + static_cast<int>((touch.y - (rows_top - row_height / 2)) / row_height);
    if (row >= first_shown_ + shown_rows || row >= row_count(screen())) continue;
    // Must be compared before row_ changes, or the first tap on a score would already watch it.
    chosen = row == row_;  // a tap chooses a score, a second tap watches it
    row_ = row;
    // The rows beside it come into view: a tap on the last row shown brings up the next.
    const int below = std::min(row_ + 2, row_count(screen()));
    // With 50 scores and rows 0 to 9 shown, a tap on row 9 makes below 11 and the lower limit 1,
    // so the list moves on to rows 1 to 10. The lower limit cannot pass the upper one, as
    // std::clamp requires, because below is at most row_ + 2 and ten rows are shown.
    first_shown_ = std::clamp(first_shown_, std::max(0, below - shown_rows), std::max(0, row_ - 1));
  }
  if (chosen) watch();
}

void BoardWindow::move(int direction) {
  const int count = row_count(screen());
  // Besides skipping the sound, this keeps a count of 0 away from wrap().
  if (count == 0) return;
  row_ = wrap(row_ + direction, count);
  // Scrolls just far enough to show the chosen row. Going back from row 0 of 50 wraps to row 49,
  // and the lower limit of 40 then brings rows 40 to 49 into view.
  first_shown_ = std::clamp(first_shown_, std::max(0, row_ - shown_rows + 1), row_);
  engine().play_sound("cue_change");
}

void BoardWindow::watch() {
  const ChartBoard* board = board_of(screen());
  // row_ may point past the end if a shorter board has taken the place of the one it was chosen
  // on, or if no board is held now.
  if (!board || row_ >= row_count(screen())) return;
  const std::string& play = board->board.rows[static_cast<std::size_t>(row_)].play;
  if (play.empty()) {
    game().device.show_toast("The server keeps no replay of this score.");
    return;
  }
  engine().play_sound("cue_selected");
  download_ = engine().http().get(game().paths.server + online::replay_query(play).path, read_downloaded_replay);
}

void BoardWindow::async_http(const engine::HttpEvent& event) {
  // Progress events of our own request are passed over as well, so download_ stays set until the
  // request has ended.
  if (download_ == 0 || event.id != download_ || event.kind == engine::HttpEvent::progress) return;
  // Cleared before the result is judged, so that every way out below lets the player choose again.
  download_ = 0;
  // The pointer form of any_cast gives null instead of throwing when the content is empty or of
  // another type, as it may be after a failed request.
  const auto* downloaded = std::any_cast<DownloadedReplay>(&event.content);
  if (event.kind == engine::HttpEvent::failed || event.status != 200 || !downloaded) {
    engine::log_line("board: no replay: " + (event.error.empty() ? "HTTP " + std::to_string(event.status) : event.error));
    game().device.show_toast(event.status == 404 ? "The server keeps no replay of this score."
                                                 : "The replay could not be downloaded.");
    return;
  }
  if (!downloaded->replay) {
    engine::log_line("board: the server's replay cannot be read: " + downloaded->error);
    game().device.show_toast("The server's replay cannot be played: " + downloaded->error);
    return;
  }
  watch_replay(*downloaded->replay);
}

// Taken by value because the song's path is written into it before it is moved into the play
// state. The selection is changed only after every check has passed, so a replay that is refused
// leaves the player's choice as it was.
void BoardWindow::watch_replay(rules::Replay replay) {
  game::Game& g = game();
  const chart::SongTable& table = g.song_table;
  const auto song = std::find_if(table.songs.begin(), table.songs.end(),
                                 [&](const chart::SongEntry& s) { return s.digest == replay.song_digest; });
  const std::size_t index = static_cast<std::size_t>(song - table.songs.begin());
  // The digest in the table only finds the candidate. The file is read afresh and compared with
  // the replay below, since it may have changed after the table was filled.
  const std::optional<std::string> bytes = song == table.songs.end() ? std::nullopt : engine::read_file(song->file);
  if (!bytes || !play::has_replays_song(*bytes, replay)) {
    engine::log_line("board: no song file with the replay's digest " + replay.song_digest);
    g.device.show_toast(
        "This score was played on a song file you do not have (its digest differs from yours), so it cannot be "
        "watched.");
    return;
  }
  // song may be dereferenced from here on, as the end iterator has left above. A style that is
  // neither 1 nor 2 picks the single charts for a moment, but the next test turns it away.
  const auto& locators = replay.style == 2 ? song->double_locators : song->single_locators;
  if ((replay.style != 1 && replay.style != 2) || replay.chart >= locators.size()) {
    g.device.show_toast("The song file has no chart for this replay.");
    return;
  }
  engine::log_line("board: watching the replay of a score of " + song->title);
  g.selection.song = static_cast<int>(index);
  g.selection.style = replay.style == 2 ? game::Style::double_play : game::Style::single;
  g.selection.chart = static_cast<int>(replay.chart);
  replay.song_file = song->file;
  g.play.run.replay = std::move(replay);
  g.device.stop_preview();
  engine().goto_screen(game::screens::chart_loading);
}

void BoardWindow::close() {
  engine().play_sound("cue_back_second");
  destroy();
}

void BoardWindow::draw_overlay(engine::Graphics& g) {
  engine::Engine& e = engine();
  const game::Game& gm = game();
  const ChartBoard* shown = board_of(screen());
  g.draw_rect(box, engine::black, 0.95);
  g.draw_rect_outline(box, engine::white, 0.9);
  const auto song = static_cast<std::size_t>(std::max(0, gm.selection.song));
  const bool single = gm.selection.style == game::Style::single;
  const chart::SongEntry* entry = gm.song_table.find(song);
  const std::string title = entry ? entry->title : "";
  // A title wider than 680 is shrunk to fit, so one of 850 is drawn at 0.8. The inner max keeps
  // the division away from a width of 0.
  g.draw_text(e.font("font_heading"), 480, box.y1 + 24, "Board: " + title, engine::HAlign::center,
              engine::VAlign::middle, engine::white, 1,
              std::min(1.0, 680 / std::max(1.0, g.text_width(e.font("font_heading"), "Board: " + title))));
  const engine::Font& small = e.font("font_small");
  const engine::Font& text = e.font("font_text");
  const engine::Color accent = engine::Color::rgb(single ? 0xFFFF00 : 0xFF6060);
  std::string about =
      std::string(single ? "Single" : "Double") + ", level " +
      (screen().find<SongWheel>() ? screen().find<SongWheel>()->level_choice().level_cell_text(0) : "") + ", " +
      (gm.options.judging == game::Judging::hard ? "hard" : "normal") + " judging";
  if (shown && shown->state == ChartBoard::State::held)
    about += ", " + std::to_string(shown->board.count) + (shown->board.count == 1 ? " score" : " scores");
  g.draw_text(small, 480, box.y1 + 50, about, engine::HAlign::center, engine::VAlign::middle, accent);
  const double header_y = rows_top - 24;
  for (const auto& [x, label] : {std::pair{rank_x, "#"}, {player_x, "Player"}, {country_x, "Country"},
                                 {grade_x, "Grade"}, {date_x, "Date"}})
    g.draw_text(small, x, header_y, label, engine::HAlign::left, engine::VAlign::middle, accent);
  g.draw_text(small, score_right, header_y, "Score", engine::HAlign::right, engine::VAlign::middle, accent);

  const int count = row_count(screen());
  std::string empty;
  if (!shown || shown->state == ChartBoard::State::unknown) empty = "The board is not available.";
  if (shown && shown->state == ChartBoard::State::asking) empty = "Asking the server...";
  if (shown && shown->state == ChartBoard::State::held && count == 0) empty = "No scores yet: be the first!";
  if (!empty.empty()) g.draw_text(text, 480, rows_top + 60, empty, engine::HAlign::center, engine::VAlign::middle);
  // shown needs no null test here: the count is above 0 only for a held board.
  for (int r = first_shown_; r < std::min(count, first_shown_ + shown_rows); ++r) {
    const online::BoardRow& row = shown->board.rows[static_cast<std::size_t>(r)];
    const double y = rows_top + (r - first_shown_) * row_height;
    const bool own = gm.profile.logged_in && row.user_id == gm.profile.user_id;
    if (r == row_) g.draw_rect({box.x1 + 8, y - row_height / 2 + 2, box.x2 - 8, y + row_height / 2 - 2},
                               engine::Color{90, 140, 255}, 0.4);
    const engine::Color colour = own ? engine::Color::rgb(0xffe14d) : engine::white;
    const auto cell = [&](double x, const std::string& value, engine::HAlign align = engine::HAlign::left) {
      g.draw_text(text, x, y, value, align, engine::VAlign::middle, colour);
    };
    cell(rank_x, std::to_string(r + 1));
    cell(player_x, row.user_id);
    // A country outside the known range gets frame 0 of the flags, so the sprite is not asked for
    // a frame it lacks.
    g.draw_sprite(e.sprite("account_flags"), row.country >= 0 && row.country < online::country_count ? row.country : 0,
                  country_x + 12, y, {.xscale = 0.6, .yscale = 0.6});
    g.draw_text(small, country_x + 32, y, online::country_name(row.country), engine::HAlign::left,
                engine::VAlign::middle, colour);
    cell(score_right, chart::string_thousand(row.score, "."), engine::HAlign::right);
    cell(grade_x, row.grade);
    cell(date_x, row.date);
  }
  // The range counts from 1: with first_shown_ at 40 and 50 scores it reads "41-50 of 50".
  if (count > shown_rows) {
    g.draw_text(small, box.x2 - 16, box.y2 - 16,
                std::to_string(first_shown_ + 1) + "-" + std::to_string(std::min(count, first_shown_ + shown_rows)) +
                    " of " + std::to_string(count),
                engine::HAlign::right, engine::VAlign::middle, engine::white, 0.8);
  }
  // The later cases overwrite the earlier ones, so a best score sent with a held board wins over
  // both default lines.
  std::string own = "Log in to have a place on the board.";
  if (gm.profile.logged_in) own = "You have no score on this board yet.";
  if (shown && shown->state == ChartBoard::State::held && shown->board.own) {
    const online::BoardRow& best = *shown->board.own;
    own = "Your best: rank " + std::to_string(shown->board.own_rank) + ", " + chart::string_thousand(best.score, ".") +
          " " + best.grade + (best.date.empty() ? "" : ", " + best.date);
  }
  g.draw_text(e.font("font_text_bold"), 480, box.y2 - 44, own, engine::HAlign::center, engine::VAlign::middle);
  const char* hint = downloading()                 ? "Downloading the replay..."
                     : e.host().has_touch_screen() ? "Tap a score, tap it again to watch it    Upper corners: close"
                                                   : "Z/C: choose a score    S, Enter: watch    Q/E, B: close";
  g.draw_text(small, 480, box.y2 - 18, hint, engine::HAlign::center, engine::VAlign::middle, engine::white, 0.85);
}

}  // namespace selection
