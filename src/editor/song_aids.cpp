// The editor screen's song aids, each frame: the song handed to the waveform's analysis and to
// 检测BPM, the settings' choices applied (view, keep pitch), the metronome's ticks; and a tempo
// the charter took from 检测BPM written into the chart.
#include <cmath>

#include "audio_aids/aid_settings.h"
#include "core/messages.h"
#include "core/settings.h"
#include "editor/editor_screen.h"
#include "editor/info_editor_view.h"
#include "editor/panel_right_view.h"
#include "editor/property_panel_view.h"
#include "editor/tempo_editor_view.h"
#include "play/mixer_audio.h"

namespace editor {

double EditorScreen::song_offset() const {
  const core::SongClock* clock = preview_.audio().clock.get();
  const double pitch = clock && clock->pitch() > 0 ? clock->pitch() : 1.0;
  return preview_.scene().offset / 1000.0 * pitch;
}

void EditorScreen::song_aids_frame() {
  if (!tempo_finder_.take) {
    tempo_finder_.take = [this](double bpm, double first_beat) {
      take_found_tempo(bpm, first_beat);
    };
    // Taps while the song plays count on the song's clock, so they give the first beat too.
    tempo_finder_.song_position = [this] {
      return playing() ? Game.current_time + song_offset() : -1.0;
    };
  }
  waveform_.view = audio_aids::song_view();
  const core::SongClock* clock = preview_.audio().clock.get();
  const double pitch = clock && clock->pitch() > 0 ? clock->pitch() : 1.0;
  metronome_.update(preview_.audio(), Game.current_time, song_offset(), playing(),
                    preview_.audio().output_latency * pitch);
  auto* mixer_clock = dynamic_cast<play::MixerClock*>(preview_.audio().clock.get());
  if (!mixer_clock || !mixer_clock->loaded()) return;
  platform::Mixer& mixer = mixer_clock->mixer();
  mixer.set_keep_pitch(audio_aids::keep_pitch_on());
  play::report_stretch_failure(mixer);
  // The song the preview plays now (the info editor may have changed it).
  if (std::shared_ptr<const platform::SoundData> song = mixer.song()) {
    const audio_aids::SongSamples samples{song, song->samples.data(), song->frames(), song->rate};
    waveform_.analysis.start(samples);
    tempo_finder_.set_song(samples);
  }
}

void EditorScreen::take_found_tempo(double bpm, double first_beat) {
  if (!(bpm > 0) || !std::isfinite(bpm) || failed() || !right_) return;
  PropertyPanel& panel = right_->editor();
  // Through the tempo section's own input row, so its cards show the change: the first tempo
  // becomes the one found; later tempo changes stay where they are.
  TempoEditorView& tempo = panel.tempo_editor();
  const double rounded = std::round(bpm * 100) / 100;
  const core::BeatTime zero(0, 0, 1);
  tempo.bpm_box().show_value(rounded);
  tempo.start_input().set_time(zero, zero);
  if (!tempo.add_new_bpm()) return;
  char text[96];
  std::snprintf(text, sizeof text, "已将第一段BPM设为 %.2f", rounded);
  DebugLayer.add_text(text);
  // Beat 0 on the song's first beat: the chart runs that far behind the song.
  if (first_beat >= 0 && panel.info_editor().commit_offset(std::round(first_beat * 1000))) {
    std::snprintf(text, sizeof text, "已将偏移设为 %.0f 毫秒", std::round(first_beat * 1000));
    DebugLayer.add_text(text);
  }
}

}  // namespace editor
