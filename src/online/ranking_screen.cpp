/*
 * Asks the server for the ranking once and draws what came. rows_ and problem_ hold the state:
 * both are empty while loading, problem_ is set by a failure and rows_ by a reply. async_http()
 * fills them, draw() picks the message or the table from them, and step() answers a retry by
 * restarting the screen rather than sending a second request beside the first.
 */
#include "online/ranking_screen.hpp"

#include "chart/text_conventions.hpp"
#include "engine/engine.hpp"
#include "online/accounts.hpp"

namespace online {

void RankingScreen::create() {
  start_common_music();
  send(ranking_request());
}

void RankingScreen::step() {
  if (left()) return;
  const engine::Input& input = engine().input();
  const game::MenuActions& menu = game().panels.menu();
  // F5 asks again at any time; after a failed load, so do Enter (a mat's centre panel)
  // and a tap, which the message offers.
  const bool retry = input.key_pressed(engine::keys::f5) ||
                     (!problem_.empty() && (menu.enter || input.any_touch_pressed()));
  // Back is tested first, so it wins over a retry in the same frame.
  if (menu.back) {
    leave(game::screens::main_menu, true);
  } else if (retry) {
    engine().restart_screen();
  }
}

void RankingScreen::async_http(const engine::HttpEvent& event) {
  const ExchangeOutcome outcome = exchange_.take(engine(), event);
  if (outcome.kind == ExchangeOutcome::failed) {
    problem_ = outcome.message;
    toast(outcome.message);
  }
  // An answer with no players still sets rows_, to an empty list, so draw() shows the bare table
  // instead of the loading text.
  if (outcome.kind == ExchangeOutcome::answered) rows_ = read_ranking(outcome.reply);
}

void RankingScreen::draw(engine::Graphics& g) {
  engine::Engine& e = engine();
  g.draw_sprite(e.sprite("ranking_table"), 0, 480, 270);
  const auto centre = engine::HAlign::center;
  const auto middle = engine::VAlign::middle;
  if (!rows_) {
    const std::string text =
        problem_.empty()                 ? "Loading..."
        : e.host().has_touch_screen() ? "The ranking could not be loaded. Tap to try again."
                                       : "The ranking could not be loaded. Press Enter to try again.";
    g.draw_text(e.font("font_heading"), 480, 256, text, centre, middle);
    return;
  }
  const engine::Font& bold = e.font("font_text_bold");
  const engine::Font& text = e.font("font_text");
  // Rows past the tenth are left out, however many came. Row 0 is centred at y 94 and row 9 at 94
  // + 40 * 9 = 454.
  for (std::size_t i = 0; i < rows_->size() && i < rows_shown; ++i) {
    const RankingRow& row = (*rows_)[i];
    const double y = 94 + 40.0 * static_cast<double>(i);
    g.draw_text(bold, 330, y, row.user_id, centre, middle);
    g.draw_text(text, 455, y + 1, "Lv. " + std::to_string(row.level), centre, middle);
    // The flag under its column's heading, the country's name after it.
    draw_flag(g, row.country, 510, y);
    g.draw_text(text, 542, y + 1, country_name(row.country), engine::HAlign::left, middle);
    g.draw_text(bold, 740, y, chart::string_thousand(row.score, "."), centre, middle);
  }
}

}  // namespace online
