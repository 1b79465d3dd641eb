#pragma once
// The screen `scroll_alignment` (object `ScrollAligner`): the scroll alignment scans the
// stream, refining a measure per scan, until a scan finishes it (all scans run within the
// one start of the screen); then the play setup runs and the play screen opens.
#include <string>

#include "play/track_entry.hpp"

namespace play {

// Every object of the play screen, created in the order in which each phase of a frame
// runs them. Judgement depends on that order:
//  1. the measure objects and holds, in chart order (the play setup): in their end_step
//     they judge the rows against the lanes as the touch pads left them this frame;
//  2. the receptor flash, the judgement text and the life bar, which show what the
//     judgements of the frame before did;
//  3. the conductor: its begin_step starts the music and advances the clock before any
//     measure object judges, and its end_step runs the timing effects after all of them;
//  4. the touch pads, whose begin_step reads the keys, pads and mat into the lanes;
//  5. the bot last (with --autoplay), so that it has the last word on the lanes.
void fill_play_screen(game::Game& game, engine::Screen& play_screen);

// The alignment's scans, then the play screen filled, on the play screen the loading
// made. Returns why the chart cannot be played, or empty.
std::string prepare_play_screen(game::Game& game);

class ScrollAligner : public PlayObject {
 public:
  void create() override;
};

}  // namespace play
