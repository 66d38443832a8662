#pragma once
// Hit sounds scheduled slightly ahead of the clock, so each starts at its note's time in the
// output rather than at the first frame that notices the hit (a frame is 800 samples at 60 fps;
// the mixer starts it on the song's exact sample).
#include <cstddef>
#include <functional>
#include <vector>

#include "core/note.h"

namespace play {

class HitSoundScheduler {
 public:
  // Plays the note's sound `delay` seconds of chart time from now.
  using Play = std::function<void(const core::Note& note, double delay)>;

  double lookahead = 0.05;  // seconds; a few frames of slack

  // Called every frame while the song plays, with notes sorted by start (notes_list).
  // A jump of the clock (seek, loop, scrubbing) restarts from the new time without replaying.
  void update(const std::vector<core::NotePtr>& notes, double now, const Play& play);
  // Forget what was scheduled (pause, seek): the next update starts from its own time.
  void reset() { valid_ = false; }
  std::size_t scheduled() const { return scheduled_; }

 private:
  void restart(const std::vector<core::NotePtr>& notes, double now);
  std::size_t next_ = 0;
  double horizon_ = 0;
  std::size_t count_ = 0;
  bool valid_ = false;
  std::size_t scheduled_ = 0;
};

}  // namespace play
