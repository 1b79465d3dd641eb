#pragma once
// The play screen's running order: the priority each of its objects runs at (lower first
// in every phase, src/engine/README.md). Objects made while the song plays (the mine
// flash, the stage failure, the record's submission) keep priority 0 and run after these,
// in the order they are made.
namespace play {

enum class PlayPriority : int {
  // The measure objects and holds, in the order the rules run them: they only show what
  // the rules hold (a hold leaves once the rules are done with it).
  track = -40,
  // The receptor flash, the judgement text and the life bar: they show what this frame's
  // judging did; the life bar's step ends the song on a failed stage before the
  // conductor's step can take a Back press in that frame.
  feedback = -30,
  // The conductor: its begin_step starts the music and runs the rules on the frame's panel
  // events, before any other object's step; its step watches the end and Back.
  conductor = -20,
  // The touch pads: their begin_step comes after the conductor's, so that they vibrate for
  // the presses the rules have just taken.
  touch_pads = -10,
};

template <class T>
T& with_priority(T& object, PlayPriority priority) {
  object.set_priority(static_cast<int>(priority));
  return object;
}

}  // namespace play
