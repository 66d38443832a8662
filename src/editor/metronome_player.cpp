#include "editor/metronome_player.h"

#include "audio_aids/aid_settings.h"
#include "core/note.h"
#include "platform/audio.h"

namespace editor {

MetronomePlayer::MetronomePlayer() {
  // Short woody beeps, well apart in pitch from most hit sounds.
  beat_.data = platform::make_tone(1000, 0.03, 48000, 0.5f, 0.004);
  bar_.data = platform::make_tone(1600, 0.04, 48000, 0.7f, 0.004);
}

void MetronomePlayer::update(const play::PlayAudio& audio, double now, double song_offset,
                             bool playing, double latency) {
  if (!playing || !audio.play_sound || !audio_aids::metronome_on()) {
    scheduler_.reset();
    return;
  }
  scheduler_.lookahead = 0.05 + latency;
  // As loud as the hit sounds, so the two can be compared by ear.
  const double volume = core::Note::sound_volume > 0 ? core::Note::sound_volume : 0.8;
  scheduler_.update(Game.bpm_list, now, [&](const audio_aids::Tick& t) {
    audio.play_sound(t.accent ? bar_ : beat_, volume, t.seconds + song_offset);
    ++ticks_;
  });
}

}  // namespace editor
