#pragma once
// 检测BPM with tap tempo beside it: the song's tempo and first beat found on a worker thread
// (with progress and a cancel), and the charter's own taps; each result is offered with a
// button, and nothing is applied until it is pressed. Used by the new-chart page and the
// editor's tempo section.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "audio_aids/peak_pyramid.h"
#include "audio_aids/tempo_finder.h"
#include "platform/worker.h"

namespace shell {

class TempoFinderPanel {
 public:
  TempoFinderPanel();
  ~TempoFinderPanel();
  TempoFinderPanel(const TempoFinderPanel&) = delete;
  TempoFinderPanel& operator=(const TempoFinderPanel&) = delete;

  // The song to read: a file (decoded on the worker) or samples at hand. A new song drops the
  // last result and stops work under way.
  void set_song_file(const std::string& path);
  void set_song(audio_aids::SongSamples song);
  // Song seconds now while the song plays, else below 0: taps then also give the first beat.
  std::function<double()> song_position;
  // The charter took a tempo; offset is the first beat in song seconds, or below 0 when the
  // taps had no song under them.
  std::function<void(double bpm, double offset)> take;

  void detect();  // the 检测BPM button
  void cancel();
  void tap(double wall_seconds);  // the 点击测速 button
  bool busy() const { return busy_.load(); }
  double progress() const { return progress_.load(); }
  // The finished result (ok false before one, or when the song had none).
  audio_aids::TempoGuess result() const;
  const std::string& error() const { return error_; }
  double tap_bpm() const { return taps_.bpm(); }
  double tap_offset() const;  // below 0 without a song under the taps

  // Takes a finished result from the worker (gui() does this every frame).
  void poll();
  // Draws the controls into the current ImGui window.
  void gui(float width);

 private:
  std::string path_;
  audio_aids::SongSamples song_;
  platform::Worker worker_;
  std::atomic<bool> cancel_{false}, busy_{false}, finished_{false};
  std::atomic<double> progress_{0};
  mutable std::mutex mutex_;
  audio_aids::TempoGuess found_, shown_;
  std::string worker_error_, error_;
  audio_aids::TapTempo taps_;
  bool taps_on_song_ = false;
  std::shared_ptr<void> token_;
};

}  // namespace shell
