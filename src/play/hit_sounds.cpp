#include "play/hit_sounds.h"

#include <algorithm>

namespace play {

void HitSoundScheduler::restart(const std::vector<core::NotePtr>& notes, double now) {
  // Notes at exactly `now` are still to come: the model hits them in this frame too.
  next_ = static_cast<std::size_t>(
      std::lower_bound(notes.begin(), notes.end(), now,
                       [](const core::NotePtr& n, double t) { return n->start_time_second < t; }) -
      notes.begin());
  horizon_ = now;
  count_ = notes.size();
  valid_ = true;
}

void HitSoundScheduler::update(const std::vector<core::NotePtr>& notes, double now,
                               const Play& play) {
  // Backwards, or far ahead of what we scheduled: the clock jumped.
  if (!valid_ || count_ != notes.size() || now < horizon_ - lookahead - 0.25 ||
      now > horizon_ + 0.5)
    restart(notes, now);
  const double until = now + lookahead;
  while (next_ < notes.size() && notes[next_]->start_time_second < until) {
    const core::Note& n = *notes[next_++];
    if (n.fake) continue;
    play(n, std::max(0.0, n.start_time_second - now));
    ++scheduled_;
  }
  horizon_ = std::max(horizon_, until);
}

}  // namespace play
