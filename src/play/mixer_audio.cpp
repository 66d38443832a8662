#include "play/mixer_audio.h"

#include "play/draw_render.h"

namespace play {

MixerClock::~MixerClock() {
  if (loaded_) mixer_.stop();
}

bool MixerClock::load(const std::string& path) {
  auto song = platform::get_stream(path, &error_);
  loaded_ = song != nullptr;
  if (!loaded_) return false;
  mixer_.set_song(std::move(song));
  // The chart loops with its song.
  mixer_.set_loop(true);
  mixer_.set_paused(paused_);
  return true;
}

void MixerClock::set_paused(bool paused) {
  paused_ = paused;
  if (loaded_) mixer_.set_paused(paused);
}

void MixerClock::play_from_start() {
  if (loaded_) mixer_.play(0);
}

void MixerClock::seek(double seconds) {
  if (loaded_) mixer_.seek(seconds);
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
  mixer.play_sound_at(std::static_pointer_cast<const platform::SoundData>(clip.data),
                      static_cast<float>(volume), song_seconds);
}

}  // namespace play
