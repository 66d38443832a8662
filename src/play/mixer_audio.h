#pragma once
// The platform mixer seen as the play screen's song clock and hit-sound player.
#include <memory>
#include <string>

#include "core/play_scene.h"
#include "platform/audio.h"
#include "play/play_view.h"
#include "play/skin.h"

namespace play {

// Without a song that plays (missing, not audio), it keeps time silently on the mixer's clock
// up to the chart's end, so the chart plays and loops all the same.
class MixerClock : public core::SongClock {
 public:
  explicit MixerClock(platform::Mixer& mixer);
  ~MixerClock() override;

  bool load(const std::string& path) override;
  bool loaded() const override { return loaded_; }
  // The smoothed position already holds the time since the last mix; reporting it as the
  // position keeps the clock from stepping back when a buffer lands between two reads.
  double position() const override;
  double time_since_last_mix() const override { return 0.0; }
  double pitch() const override { return mixer_.pitch(); }
  void set_pitch(double rate) override { mixer_.set_pitch(rate); }
  bool paused() const override { return paused_; }
  void set_paused(bool paused) override;
  void play_from_start() override;
  void seek(double seconds) override;
  double length() const override { return loaded_ ? mixer_.song_length() : chart_end_; }
  void set_chart_end(double seconds) override { chart_end_ = seconds > 0 ? seconds : 0.0; }

  // True once each time the song, or the silent clock, reached its end.
  bool take_end();
  // Seconds between mixing and hearing: positions are reported that much earlier, and a seek
  // puts the mix that much later, so what is shown matches what is heard.
  void set_output_latency(double seconds) { latency_ = seconds > 0 ? seconds : 0.0; }
  double output_latency() const { return latency_; }

  platform::Mixer& mixer() { return mixer_; }
  const std::string& error() const { return error_; }

 private:
  double silent_position() const;
  void restart_silent(double from);

  platform::Mixer& mixer_;
  bool loaded_ = false;
  bool paused_ = false;
  std::string error_;
  std::shared_ptr<bool> ended_ = std::make_shared<bool>(false);  // set by the mixer's callback
  double chart_end_ = 0;
  double silent_from_ = 0;   // silent position at silent_since_
  double silent_since_ = 0;  // mixer clock seconds
  bool silent_end_told_ = false;
  double latency_ = 0;
};

// The mixer as a play view's audio: its clock, hit sounds and song end.
PlayAudio mixer_play_audio(platform::Mixer& mixer, double output_latency = 0);

// Tells the charter, once, when the mixer could not keep the song's pitch (it plays resampled,
// its pitch moving with the speed). Main thread.
void report_stretch_failure(platform::Mixer& mixer);

// A skin sound decoded by the platform; the sound lives in SoundClip::data.
SoundRef sound_from_file(const std::string& path);
// Pictures and sounds through the platform decoders, for Skins.reload_skins.
SkinMedia platform_media();

// A one-shot of a skin sound on the mixer, starting where the song reaches song_seconds.
void play_clip_at(platform::Mixer& mixer, const SoundClip& clip, double volume,
                  double song_seconds);

}  // namespace play
