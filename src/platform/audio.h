#pragma once
// Sound: decoding (libsndfile), our own mixer (one song stream with seek, pause, pitch via
// soxr, plus any number of one-shots, through a limiter), an output (an SDL device, or a silent
// clocked thread when there is none), and a WAV renderer that runs the mixer with no device.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/files.h"

typedef struct soxr* soxr_t;
namespace RubberBand {
class RubberBandStretcher;
}

namespace platform {

// Decoded sound, always stereo interleaved float.
struct SoundData {
  int rate = 0;
  std::vector<float> samples;  // L R L R ...
  std::string path;
  // Seconds the file's header promises (0 when it does not say), and whether decoding ended
  // well short of that or of the stream's own end: a file cut off in a copy or a download.
  double promised_length = 0;
  bool cut_short = false;
  size_t frames() const { return samples.size() / 2; }
  double length() const { return rate > 0 ? static_cast<double>(frames()) / rate : 0; }
};

// Decodes any file libsndfile reads. The length comes from decoding, not from the header
// (mp3 headers lie).
std::shared_ptr<SoundData> load_sound(const std::string& path, std::string* error = nullptr);

// A song or sound by absolute path: none when no file is there, or when its extension is not
// exactly "wav", "mp3" or "ogg" (so "a.WAV" is none too). A file that is there but does not
// decode is none with *error saying why.
std::shared_ptr<SoundData> get_stream(const std::string& path, std::string* error = nullptr);

// A generated sine tone (tests, benchmarks, beeps).
std::shared_ptr<SoundData> make_tone(double freq, double seconds, int rate, float amplitude = 0.5f,
                                     double fade_seconds = 0.002);

// Makes keep-pitch's time-stretcher (rate in frames a second, stereo, real time); null when it
// cannot be made. Tests put in one that fails; null puts back the real one.
using StretcherMaker = std::unique_ptr<RubberBand::RubberBandStretcher> (*)(int rate,
                                                                            double time_ratio,
                                                                            double pitch_scale);
void set_stretcher_maker(StretcherMaker maker);

class Mixer {
 public:
  using Clock = std::function<double()>;  // seconds, any origin

  explicit Mixer(int rate = 48000);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  int rate() const { return rate_; }

  // --- the song ---
  // Replaces the song; it is stopped at position 0 until play().
  void set_song(std::shared_ptr<const SoundData> song);
  std::shared_ptr<const SoundData> song() const;
  double song_length() const;
  void play(double from = 0);  // starts playing (the pause flag is left as it is)
  void seek(double seconds);   // clamped to [0, length]
  void stop();
  bool playing() const;  // started and not ended (paused counts as playing)
  void set_paused(bool paused);
  bool paused() const;
  void set_loop(bool loop);  // at the end, go on from the start in the same buffer
  bool loop() const;
  // Playback rate: changes speed and pitch together. Clamped to [0.1, 4].
  void set_pitch(double pitch);
  double pitch() const;
  // At a rate other than 1, keep the song's pitch: a real-time time-stretch (rubberband) takes
  // the resampler's place. Positions and one-shot timing stay in song seconds either way.
  void set_keep_pitch(bool keep);
  bool keep_pitch() const;
  // True once after the stretcher could not be made: the song then goes on through the
  // resampler (its pitch moves with the rate) until keep-pitch is switched again or a new song
  // comes. For the caller to tell the charter.
  bool take_stretch_failure();
  void set_song_volume(float volume);

  // Song position (seconds) at the start of the last mixed buffer.
  double position() const;
  // Wall time since that mix, capped at that buffer's duration.
  double time_since_last_mix() const;
  // position + time since mix x pitch, capped at the end of the buffer: smooth between mixes
  // and never backwards, except after play/seek/set_song and where a loop starts over.
  double smooth_position() const;

  // Called from poll() on the caller's thread each time the song reaches its end (also when
  // it loops).
  void set_on_finished(std::function<void()> call);
  void poll();

  // --- one-shots ---
  // Plays a sound once. The sound is converted to the mixer's rate once and remembered.
  // delay_seconds starts it that far into the coming output. Returns an id (never 0).
  uint64_t play_sound(const std::shared_ptr<const SoundData>& sound, float volume = 1.0f,
                      double delay_seconds = 0);
  // Plays a sound so that it starts where the song reaches `song_seconds` (sample-accurate when
  // asked ahead of time; at once when that point has already been mixed, or without a playing
  // song).
  uint64_t play_sound_at(const std::shared_ptr<const SoundData>& sound, float volume,
                         double song_seconds);
  void stop_sound(uint64_t id);
  void stop_sounds();
  int active_sounds() const;
  static constexpr int kMaxVoices = 128;  // the oldest goes when more start at once

  void set_master_volume(float volume);

  // Mixes `frames` stereo frames into out (overwrites). Any thread; one at a time.
  void mix(float* out, int frames);

  // For deterministic runs (the WAV renderer): where "now" comes from.
  void set_clock(Clock clock);
  double now() const;

  // Peak gain reduction of the limiter in the last mix (1 = none).
  float last_limiter_gain() const;

 private:
  struct Voice {
    uint64_t id;
    std::shared_ptr<const SoundData> sound;
    size_t cursor = 0;
    int64_t delay = 0;  // output frames before it starts
    float volume = 1;
  };
  std::shared_ptr<const SoundData> prepare(const std::shared_ptr<const SoundData>& sound);
  void mix_song(float* out, int frames);
  void reset_song_state(double seconds);
  void ensure_resampler(double ratio, int song_rate);
  // The stretch path of mix_song; returns the frames written into buf.
  int mix_stretched(float* buf, int frames, double ratio);
  void drop_stretcher();
  uint64_t add_voice(std::shared_ptr<const SoundData> ready, float volume, int64_t delay_frames);

  const int rate_;
  mutable std::mutex mutex_;
  Clock clock_;

  std::shared_ptr<const SoundData> song_;
  bool playing_ = false;
  bool paused_ = false;
  bool loop_ = false;
  double pitch_ = 1;
  float song_volume_ = 1;
  float master_volume_ = 1;
  size_t read_cursor_ = 0;  // next song frame given to the resampler
  double content_pos_ = 0;  // song frames played out so far (output-side)
  bool flushing_ = false;   // input ended, draining the resampler
  soxr_t soxr_ = nullptr;
  double soxr_max_ratio_ = 0;
  double soxr_ratio_ = 0;
  bool soxr_fixed_ = false;
  std::vector<float> song_buf_;
  bool keep_pitch_ = false;
  std::unique_ptr<RubberBand::RubberBandStretcher> stretch_;
  bool stretch_failed_ = false;       // not tried again until keep-pitch or the song changes
  bool stretch_failure_told_ = true;  // take_stretch_failure() has said it
  int stretch_rate_ = 0;              // the song rate it was made for
  bool stretch_primed_ = false;       // start padding fed since the last reset
  size_t stretch_discard_ = 0;        // output frames still to drop (the stretcher's delay)
  bool stretch_final_ = false;        // the song's end was handed over
  std::vector<float> planar_[2];

  // Clock bookkeeping, written by mix(), read by the main thread.
  double last_pos_ = 0;          // seconds, start of the last buffer
  double last_end_ = 0;          // seconds, end of the last buffer
  double last_mix_time_ = 0;     // clock seconds
  double last_buffer_wall_ = 0;  // seconds the last buffer lasts
  bool last_advanced_ = false;
  bool wrapped_ = false;         // the last buffer ran over the loop point
  mutable double reported_ = 0;  // smooth_position never goes below this
  uint64_t generation_ = 0;
  mutable uint64_t reported_generation_ = ~0ull;

  std::atomic<int> finished_pending_{0};
  std::function<void()> on_finished_;

  std::vector<Voice> voices_;
  uint64_t next_id_ = 1;
  std::unordered_map<const SoundData*,
                     std::pair<std::weak_ptr<const SoundData>, std::shared_ptr<const SoundData>>>
      prepared_;

  float limiter_gain_ = 1;
  float last_min_gain_ = 1;
};

struct AudioStatus {
  bool device = false;      // an audio device plays the mix
  bool running = false;     // the mixer is being clocked (device or silent thread)
  std::string message;      // set when silent: why, for the message list
  std::string device_name;  // the output's name (latency is kept per device); empty when silent
};

// Drives a mixer: an SDL audio device, or, when none opens, a thread that mixes in real time
// into nothing so song positions still advance.
class AudioOutput {
 public:
  ~AudioOutput() { stop(); }
  AudioStatus start(Mixer& mixer, int period_frames = 512);
  void stop();
  const AudioStatus& status() const { return status_; }
  int period_frames() const { return period_; }

 private:
  static void callback(void* self, unsigned char* stream, int len);
  Mixer* mixer_ = nullptr;
  uint32_t device_ = 0;
  bool sdl_audio_ = false;
  std::thread silent_;
  std::atomic<bool> stop_{false};
  int period_ = 512;
  AudioStatus status_;
};

// Runs a mixer with no device: each step mixes a fixed number of frames into a WAV file and
// moves the mixer's clock on by that much, so frames run between steps see exactly one
// buffer of elapsed time.
class WavRenderer {
 public:
  WavRenderer(Mixer& mixer, int frames_per_step);
  ~WavRenderer();
  bool open(const std::string& path, std::string* error = nullptr);
  void step();
  // A step of `frames` instead of the fixed count (a video's frames need not divide the rate).
  void step(int frames);
  // What the last step mixed, interleaved stereo; also without a file open.
  const float* mixed() const { return buf_.data(); }
  // Finishes the file (written beside, then renamed over `path`).
  bool close(std::string* error = nullptr);
  double time() const { return time_; }
  int64_t frames_written() const { return written_; }
  int frames_per_step() const { return step_; }

 private:
  Mixer& mixer_;
  int step_;
  double time_ = 0;
  int64_t written_ = 0;
  void* file_ = nullptr;  // SNDFILE*
  bool write_failed_ = false;
  std::optional<base::TempFile> tmp_;
  std::vector<float> buf_;
};

// The process's audio: one mixer and its output.
class Audio {
 public:
  Mixer& mixer() { return mixer_; }
  // Starts the output once; later calls return the first status.
  const AudioStatus& start(int period_frames = 512);
  const AudioStatus& status() const { return output_.status(); }
  void stop() { output_.stop(); }

  // Headless runs: no device, and the frame loop clocks the mixer by its own dt (advance), so
  // song positions follow frame time exactly and scripts are repeatable. Stops any output.
  void clock_by_frames(int period_frames = 512);
  bool frame_clocked() const { return frame_clocked_; }
  // Mixes `seconds` of output (discarded) in periods, on a clock that moves with it.
  void advance(double seconds);

 private:
  Mixer mixer_{48000};
  AudioOutput output_;
  bool started_ = false;
  bool frame_clocked_ = false;
  int period_ = 512;
  double virtual_time_ = 0;
  double frames_due_ = 0;
  std::vector<float> scratch_;
};
Audio& audio();

}  // namespace platform
