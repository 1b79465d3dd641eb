/*
 * Prepares a loaded chart for play: it fixes the layout from the selected style and the
 * orientation, builds the rules' play on it, and fills the play screen with one drawing object for
 * each entry of the track's order. The chart's stream and lists must be in the play state
 * beforehand. The drawing objects hold only an index into the rules' track.
 */
#include "play/gameplay_setup.hpp"

#include "game/game.hpp"
#include "library/noteskins.hpp"
#include "play/holds.hpp"
#include "play/measure.hpp"
#include "play/play_screen_order.hpp"

namespace play {

rules::Options rules_options(const game::Game& game) {
  const game::PlayLayout& layout = game.play.layout;
  // A replay brings its own options, so the player's present judging, speed and stage break
  // settings do not change how it is judged.
  if (game.play.run.replay) return rules::replay_options(*game.play.run.replay, layout.panels);
  rules::Options options;
  options.panels = layout.panels;
  options.judging = game.options.judging;
  options.note_speed = rules::note_speed_for_option(game.options.note_speed);
  options.screen_height = layout.height;
  options.break_stage = game.settings.break_stage;
  return options;
}

void set_up_play(game::Game& game, engine::Screen& play_screen) {
  PlayState& p = game.play;
  const bool double_play = game.selection.style == game::Style::double_play;
  // The layout comes before the rules are made, because rules_options reads its panels and height.
  p.layout.portrait = game::portrait_play(game);
  p.layout.steps_type = double_play ? "pump-double" : "pump-single";
  p.layout.first_lane_x = double_play ? 190 : (p.layout.portrait ? 143 : 353);
  p.layout.panels = double_play ? chart::panels_double : chart::panels_single;
  p.layout.width = p.layout.portrait ? 540 : 960;
  p.layout.height = p.layout.portrait ? 960 : 540;

  library::choose_noteskin(game, p.layout.steps_type);

  p.rules = std::make_unique<rules::Play>(rules::build_track(p.chart.stream, p.chart.lists, p.layout.panels),
                                          p.chart.lists, rules_options(game));
  // Copied now so that the clock and counters already belong to this play before its first frame
  // is judged.
  p.clock = p.rules->clock();
  p.counters = p.rules->counters();
  p.feedback = game::PlayFeedback{};
  const std::vector<rules::TrackEntry>& order = p.rules->track().order;
  // The place in the order counts holds too: a block at place 7 gets layer -17 even when some
  // entries before it are holds.
  for (std::size_t i = 0; i < order.size(); ++i) {
    const rules::TrackEntry& entry = order[i];
    if (entry.is_hold) {
      // Holds lie over the notes.
      with_priority(play_screen.create<Hold>(entry.index), PlayPriority::track).set_layer(-5);
    } else {
      // A block that starts later is drawn under the earlier ones.
      with_priority(play_screen.create<Measure>(entry.index), PlayPriority::track).set_layer(-10 - static_cast<int>(i));
    }
  }
}

}  // namespace play
