#include "play/render_audio.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/audio.h"
#include "play/mixer_audio.h"
#include "play/play_screen.h"

namespace play {

ChartRun::ChartRun() = default;
ChartRun::~ChartRun() {
  // The screen schedules onto the mixer and the renderer sets its clock: both go first.
  screen_.reset();
  wav_.reset();
}

bool ChartRun::open(const AudioRenderOptions& o, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // The rate and the mixer class the play screen hears through.
  mixer_ = std::make_unique<platform::Mixer>(platform::audio().mixer().rate());
  rate_ = mixer_->rate();
  if (!(o.rate >= 0.1 && o.rate <= 4)) return fail("the rate must lie between 0.1 and 4");
  mixer_->set_pitch(o.rate);
  mixer_->set_keep_pitch(o.keep_pitch);
  clock_ = std::make_shared<MixerClock>(*mixer_);
  PlayAudio audio;
  audio.clock = clock_;
  platform::Mixer* mixer = mixer_.get();
  audio.play_sound = [mixer](const SoundClip& clip, double volume, double song_seconds) {
    play_clip_at(*mixer, clip, volume, song_seconds);
  };
  screen_ = std::make_unique<PlayScreen>(o.chart_dir, audio);
  if (!screen_->open()) return fail(screen_->load_error());
  if (!clock_->loaded() && o.need_song)
    return fail("the chart's song cannot be read" +
                (clock_->error().empty() ? std::string() : ": " + clock_->error()));
  const double offset = screen_->scene().offset / 1000.0;
  pitch_ = clock_->pitch() > 0 ? clock_->pitch() : 1.0;
  // Chart time t sounds where the song stands at t + offset x pitch.
  const double end = clock_->length() - offset * pitch_;
  loaded_ = true;
  end_ = end;
  from_ = std::max(0.0, o.from);
  to_ = o.to < 0 ? end : std::min(o.to, end);
  if (!(to_ > from_))
    return fail("nothing to render between " + std::to_string(from_) + " s and " +
                std::to_string(to_) + " s (the " + (clock_->loaded() ? "song" : "chart") +
                " ends at " + std::to_string(end) + " s)");
  if (!o.song) mixer_->set_song_volume(0);
  mixer_->set_loop(false);  // a render ends with its song instead of going round

  wav_ = std::make_unique<platform::WavRenderer>(*mixer_, std::max(1, rate_ / 60));
  if (!o.out.empty() && !wav_->open(o.out, error)) return false;
  clock_->set_paused(false);
  if (from_ > 0) clock_->seek(from_ + offset * pitch_);
  // Output frames for the span: the song's seconds for it, at the mixer's rate.
  total_ = static_cast<std::int64_t>(std::ceil((to_ - from_) / pitch_ * rate_ - 1e-6));
  screen_->process(0);  // sounds due at the first sample are scheduled before it is mixed
  return true;
}

void ChartRun::step(int frames) {
  wav_->step(frames);
  report_stretch_failure(*mixer_);
  screen_->process(static_cast<double>(frames) / rate_);
}

const float* ChartRun::mixed() const { return wav_->mixed(); }

std::int64_t ChartRun::frames_done() const { return wav_ ? wav_->frames_written() : 0; }

bool ChartRun::close(std::string* error) { return wav_ ? wav_->close(error) : true; }

AudioRenderResult render_chart_audio(const AudioRenderOptions& o) {
  AudioRenderResult r;
  ChartRun run;
  const bool opened = run.open(o, &r.error);
  r.rate = run.rate();
  r.from = run.from();
  r.to = run.to();
  if (!opened) return r;
  const std::int64_t want = run.total_frames();
  const int step = std::max(1, r.rate / 60);  // one 60 fps frame of output per step
  std::int64_t next_report = 0;
  const std::int64_t report_every = std::max<std::int64_t>(step, want / 20);
  while (run.frames_done() < want) {
    run.step(step);
    if (o.progress && run.frames_done() >= next_report) {
      next_report += report_every;
      double done = std::min<double>(run.frames_done(), want) / r.rate * run.pitch();
      o.progress(done, r.to - r.from);
    }
  }
  if (!run.close(&r.error)) return r;
  r.frames = run.frames_done();
  r.ok = true;
  return r;
}

}  // namespace play
