#pragma once
// A chart's sound without a device: the play screen runs frame by frame on the mixer it uses
// when playing, and the mix goes into a WAV file, hit sounds on their notes' samples.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class Mixer;
class WavRenderer;
}  // namespace platform

namespace play {

class PlayScreen;
class MixerClock;

struct AudioRenderOptions {
  std::string chart_dir;
  std::string out;          // the WAV file; empty: the mix is only handed to the caller (ChartRun)
  double from = 0;          // chart seconds
  double to = -1;           // chart seconds; below 0: the end of the song
  bool song = true;         // false: the hit sounds alone
  double rate = 1;          // playback rate, as the editor's music speed (0.1 to 4)
  bool keep_pitch = false;  // at a rate other than 1, stretch the song instead of resampling it
  // false: a chart whose song cannot be read runs on the silent clock up to its last note
  // (hit sounds over silence) instead of being refused.
  bool need_song = true;
  // Called now and then with chart seconds rendered and to be rendered.
  std::function<void(double done, double total)> progress;
};

struct AudioRenderResult {
  bool ok = false;
  std::string error;
  int rate = 0;
  std::int64_t frames = 0;  // written
  double from = 0, to = 0;  // the span rendered, in chart seconds
};

// The play screen run as if playing on a mixer of its own, one block of samples at a time:
// what render-audio writes, and what a video hears while its frames are drawn between blocks.
class ChartRun {
 public:
  ChartRun();
  ~ChartRun();
  ChartRun(const ChartRun&) = delete;
  ChartRun& operator=(const ChartRun&) = delete;

  // Opens the chart, works out the span and stands at its start. False with *error when the
  // chart cannot be played, the span is empty or the WAV cannot be written.
  bool open(const AudioRenderOptions& options, std::string* error);
  // Mixes the next `frames` output frames (to the WAV, when one is open) and runs the screen on
  // to their end. mixed() holds them, stereo interleaved.
  void step(int frames);
  const float* mixed() const;
  // Finishes the WAV (a no-op without one).
  bool close(std::string* error);

  int rate() const { return rate_; }
  double from() const { return from_; }
  double to() const { return to_; }
  double pitch() const { return pitch_; }
  // Where the song (or, without one, the chart) ends in chart seconds; set once the chart loaded.
  bool chart_loaded() const { return loaded_; }
  double end() const { return end_; }
  // Output frames the span takes, and those mixed so far.
  std::int64_t total_frames() const { return total_; }
  std::int64_t frames_done() const;
  PlayScreen& screen() { return *screen_; }

 private:
  std::unique_ptr<platform::Mixer> mixer_;
  std::shared_ptr<MixerClock> clock_;
  std::unique_ptr<PlayScreen> screen_;
  std::unique_ptr<platform::WavRenderer> wav_;
  int rate_ = 0;
  double from_ = 0, to_ = 0, pitch_ = 1, end_ = 0;
  bool loaded_ = false;
  std::int64_t total_ = 0;
};

// Skins and settings as they stand (load them first). Writes nothing but `out`.
AudioRenderResult render_chart_audio(const AudioRenderOptions& options);

}  // namespace play
