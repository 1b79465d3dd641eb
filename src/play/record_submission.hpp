#pragma once
// The record submission `RecordSubmission`, made when a song has ended: doubles the score
// of a play with the hard judgement, and leads on to the results. A player who is not
// logged in, or a device without a connection, goes to the results at once.
#include "play/track_entry.hpp"

namespace play {

class RecordSubmission : public PlayObject {
 public:
  void create() override;
};

}  // namespace play
