#pragma once
// The step between the end of a play and its results, `PlaySubmission`: doubles the score
// of a play with the hard judgement, and hands a logged-in player's own play (ended with
// its song, quit or failed) to the online services, which submit its replay to the game
// server before the results. Anyone else goes to the results at once.
#include "play/track_entry.hpp"

namespace play {

class PlaySubmission : public PlayObject {
 public:
  void create() override;
};

}  // namespace play
