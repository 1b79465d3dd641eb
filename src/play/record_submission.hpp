#pragma once
// The record submission `RecordSubmission`, made when a song has ended: doubles the score
// of a play with the hard judgement, and hands a logged-in player's own play to the online
// services, which compare it with the world record before the results. Anyone else goes
// to the results at once.
#include "play/track_entry.hpp"

namespace play {

class RecordSubmission : public PlayObject {
 public:
  void create() override;
};

}  // namespace play
