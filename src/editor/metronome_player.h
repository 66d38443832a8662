#pragma once
// The editor's metronome: while the song plays and the metronome is on, a tick on every beat of
// the tempo list (a higher one on the first beat of each bar), mixed like the hit sounds and
// scheduled ahead onto the song's samples.
#include "audio_aids/metronome.h"
#include "play/play_view.h"
#include "play/skin.h"

namespace editor {

class MetronomePlayer {
 public:
  MetronomePlayer();
  // Every frame. `song_offset`: seconds from chart time to song time; `latency`: seconds the
  // chart clock stands behind what is being mixed.
  void update(const play::PlayAudio& audio, double now, double song_offset, bool playing,
              double latency = 0);
  int ticks() const { return ticks_; }  // played so far

 private:
  audio_aids::MetronomeScheduler scheduler_;
  play::SoundClip beat_, bar_;
  int ticks_ = 0;
};

}  // namespace editor
