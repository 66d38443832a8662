/*
 * Drives the chart's clock from the mixer and plays skin sounds against it. With a loaded song
 * MixerClock reads and steers the mixer's position, corrected for output latency; without one it
 * works out a position from the mixer time elapsed since a stored start. load decides between the
 * two, and pausing, seeking and end detection follow loaded_. mixer_play_audio packs one shared
 * clock with the sound and song-end callbacks for the view.
 */
#include "play/mixer_audio.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/messages.h"
#include "play/draw_render.h"

namespace play {

namespace {

// Once per file for the whole run: a chart that loops or restarts says it only the first time.
void report_cut_short(const platform::SoundData& song) {
  static std::set<std::string> told;
  if (!told.insert(song.path).second) return;
  char what[96];
  if (song.promised_length > 0)
    std::snprintf(what, sizeof what, "只读出 %.1f 秒（文件标明 %.1f 秒）", song.length(),
                  song.promised_length);
  else
    std::snprintf(what, sizeof what, "只读出 %.1f 秒", song.length());
  DebugLayer.add_text("音乐文件不完整，" + std::string(what) + ": " + song.path, "warn");
}

}  // namespace

void report_stretch_failure(platform::Mixer& mixer) {
  if (mixer.take_stretch_failure())
    DebugLayer.add_text(
        "保持音高不可用：无法创建时间伸缩器，歌曲改为普通变速播放（音高随速度变化）", "warn");
}

MixerClock::MixerClock(platform::Mixer& mixer) : mixer_(mixer) { silent_since_ = mixer_.now(); }

MixerClock::~MixerClock() {
  if (loaded_) {
    mixer_.stop();
    mixer_.set_on_finished(nullptr);
  }
}

bool MixerClock::load(const std::string& path) {
  auto song = platform::get_stream(path, &error_);
  loaded_ = song != nullptr;
  if (!loaded_) {
    // Nothing of an earlier song may play under this chart.
    mixer_.set_song(nullptr);
    return false;
  }
  if (song->cut_short) report_cut_short(*song);
  mixer_.set_song(std::move(song));
  // The song stops at its end and says so; the chart then starts it again (on_song_end).
  mixer_.set_loop(false);
  *ended_ = false;
  // The callback holds its own reference to the flag, not to this clock, so it never writes
  // through a destroyed clock.
  mixer_.set_on_finished([ended = ended_] { *ended = true; });
  mixer_.set_paused(paused_);
  return true;
}

double MixerClock::silent_position() const {
  // From 10, after 4 mixer seconds at pitch 0.5, the position is 12, or 11 if the chart ends at
  // 11; while paused it stays at silent_from_.
  double p = silent_from_;
  if (!paused_) p += std::max(0.0, mixer_.now() - silent_since_) * mixer_.pitch();
  return chart_end_ > 0 ? std::min(p, chart_end_) : p;
}

void MixerClock::restart_silent(double from) {
  silent_from_ = std::max(0.0, from);
  silent_since_ = mixer_.now();
  silent_end_told_ = false;
}

double MixerClock::position() const {
  if (!loaded_) return silent_position();
  // Latency is in real seconds, so pitch turns it into song seconds: 0.1 s at pitch 1.5 reports
  // 0.15 s less. seek() adds the same amount, so the two cancel.
  return std::max(0.0, mixer_.smooth_position() - latency_ * mixer_.pitch());
}

void MixerClock::set_paused(bool paused) {
  // Bank the elapsed time before paused_ changes, since silent_position() reads it; moving
  // silent_since_ keeps the paused stretch out on resume.
  if (!loaded_ && paused != paused_) {
    silent_from_ = silent_position();
    silent_since_ = mixer_.now();
  }
  paused_ = paused;
  if (loaded_) mixer_.set_paused(paused);
}

void MixerClock::play_from_start() {
  if (loaded_) {
    *ended_ = false;
    mixer_.play(0);
  } else {
    restart_silent(0);
  }
}

void MixerClock::seek(double seconds) {
  if (loaded_)
    mixer_.seek(seconds + latency_ * mixer_.pitch());
  else
    restart_silent(chart_end_ > 0 ? std::min(seconds, chart_end_) : seconds);
}

bool MixerClock::take_end() {
  if (loaded_) {
    mixer_.poll();
    const bool ended = *ended_;
    *ended_ = false;
    return ended;
  }
  if (paused_ || chart_end_ <= 0 || silent_end_told_ || silent_position() < chart_end_)
    return false;
  // Stays set until restart_silent(), or the clock resting at chart_end_ would report an end on
  // each call.
  silent_end_told_ = true;
  return true;
}

PlayAudio mixer_play_audio(platform::Mixer& mixer, double output_latency) {
  PlayAudio a;
  auto clock = std::make_shared<MixerClock>(mixer);
  clock->set_output_latency(output_latency);
  a.output_latency = clock->output_latency();
  a.clock = clock;
  // The lambda keeps only a reference, so the mixer must outlive the returned PlayAudio.
  a.play_sound = [&mixer](const SoundClip& clip, double volume, double song_seconds) {
    play_clip_at(mixer, clip, volume, song_seconds);
  };
  a.take_song_end = [clock] { return clock->take_end(); };
  return a;
}

SoundRef sound_from_file(const std::string& path) {
  auto data = platform::get_stream(path);
  if (!data) return nullptr;
  auto clip = std::make_shared<SoundClip>();
  clip->data = std::move(data);
  clip->path = path;
  return clip;
}

SkinMedia platform_media() {
  SkinMedia m;
  m.load_image = [](const std::string& path) { return picture_from_file(path); };
  m.load_sound = [](const std::string& path) { return sound_from_file(path); };
  return m;
}

void play_clip_at(platform::Mixer& mixer, const SoundClip& clip, double volume,
                  double song_seconds) {
  if (!clip.data) return;
  // The cast is unchecked: data must hold a platform::SoundData, as sound_from_file stores it.
  mixer.play_sound_at(std::static_pointer_cast<const platform::SoundData>(clip.data),
                      static_cast<float>(volume), song_seconds);
}

}  // namespace play
