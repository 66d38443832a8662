#include "play/render_audio.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/audio.h"
#include "play/mixer_audio.h"
#include "play/play_screen.h"

namespace play {

AudioRenderResult render_chart_audio(const AudioRenderOptions& o) {
  AudioRenderResult r;
  // The rate and the mixer class the play screen hears through.
  platform::Mixer mixer(platform::audio().mixer().rate());
  r.rate = mixer.rate();
  if (!(o.rate >= 0.1 && o.rate <= 4)) {
    r.error = "the rate must lie between 0.1 and 4";
    return r;
  }
  mixer.set_pitch(o.rate);
  mixer.set_keep_pitch(o.keep_pitch);
  auto clock = std::make_shared<MixerClock>(mixer);
  PlayAudio audio;
  audio.clock = clock;
  audio.play_sound = [&mixer](const SoundClip& clip, double volume, double song_seconds) {
    play_clip_at(mixer, clip, volume, song_seconds);
  };
  PlayScreen screen(o.chart_dir, audio);
  if (!screen.open()) {
    r.error = screen.load_error();
    return r;
  }
  if (!clock->loaded()) {
    r.error = "the chart's song cannot be read" +
              (clock->error().empty() ? std::string() : ": " + clock->error());
    return r;
  }
  const double offset = screen.scene().offset / 1000.0;
  const double pitch = clock->pitch() > 0 ? clock->pitch() : 1.0;
  // Chart time t sounds where the song stands at t + offset x pitch.
  const double end = clock->length() - offset * pitch;
  r.from = std::max(0.0, o.from);
  r.to = o.to < 0 ? end : std::min(o.to, end);
  if (!(r.to > r.from)) {
    r.error = "nothing to render between " + std::to_string(r.from) + " s and " +
              std::to_string(r.to) + " s (the song ends at " + std::to_string(end) + " s)";
    return r;
  }
  if (!o.song) mixer.set_song_volume(0);
  mixer.set_loop(false);  // a render ends with its song instead of going round

  const int step = std::max(1, r.rate / 60);  // one 60 fps frame of output per step
  platform::WavRenderer wav(mixer, step);
  if (!wav.open(o.out, &r.error)) return r;
  clock->set_paused(false);
  if (r.from > 0) clock->seek(r.from + offset * pitch);
  // Output frames for the span: the song's seconds for it, at the mixer's rate.
  const std::int64_t want =
      static_cast<std::int64_t>(std::ceil((r.to - r.from) / pitch * r.rate - 1e-6));
  const double dt = static_cast<double>(step) / r.rate;
  std::int64_t next_report = 0;
  const std::int64_t report_every = std::max<std::int64_t>(step, want / 20);
  screen.process(0);  // sounds due at the first sample are scheduled before it is mixed
  while (wav.frames_written() < want) {
    wav.step();
    screen.process(dt);
    if (o.progress && wav.frames_written() >= next_report) {
      next_report += report_every;
      double done = std::min<double>(wav.frames_written(), want) / r.rate * pitch;
      o.progress(done, r.to - r.from);
    }
  }
  if (!wav.close(&r.error)) return r;
  r.frames = wav.frames_written();
  r.ok = true;
  return r;
}

}  // namespace play
