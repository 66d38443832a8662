#pragma once
// The song beside the note timeline: its waveform, or its spectrogram, drawn along the timeline's
// time axis so it scrolls and zooms with the chart. The peaks and the spectrogram are worked out
// once per song on a worker thread; until then a bar shows how far that has come. A frame draws
// one row per window pixel of the strip, whatever the song's length or the zoom.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio_aids/aid_settings.h"
#include "audio_aids/peak_pyramid.h"
#include "audio_aids/spectrogram.h"
#include "platform/worker.h"
#include "shell/services.h"

struct ImDrawList;

namespace editor {

class Shower;

// What stands behind the note timeline (kept in the settings: audio_aids/aid_settings.h).
using SongView = audio_aids::SongView;
const char* song_view_label(SongView view);  // "波形", "频谱", "无"
// Waveform, spectrum, nothing, round again; written to the settings file at once, since the
// editor has no other moment that saves them.
void cycle_song_view();
// The editor's switches of the metronome and of keeping the pitch, saved the same way.
void set_metronome(bool on);
void set_keep_pitch(bool on);

// The song's analysis, made off the main thread.
class SongAnalysis {
 public:
  ~SongAnalysis();
  // Starts on a new song (the same one again does nothing). The spectrogram is made only once
  // something asks for it.
  void start(audio_aids::SongSamples song);
  void want_spectrum();
  // 0..1 of the work under way, and what it is ("波形" / "频谱"); empty when nothing runs.
  double progress() const { return progress_.load(); }
  std::string working() const;
  // Null until ready. Main thread.
  const audio_aids::PeakPyramid* pyramid() const;
  const audio_aids::Spectrogram* spectrum() const;
  bool has_song() const { return song_.stereo != nullptr; }

 private:
  void run(bool spectrum);
  audio_aids::SongSamples song_;
  platform::Worker worker_;
  std::atomic<bool> cancel_{false};
  std::atomic<double> progress_{0};
  std::atomic<int> working_{0};  // 0 none, 1 peaks, 2 spectrum
  mutable std::mutex mutex_;
  std::shared_ptr<audio_aids::PeakPyramid> pyramid_;
  std::shared_ptr<audio_aids::Spectrogram> spectrum_;
  bool spectrum_asked_ = false;  // under mutex_
  bool spectrum_tried_ = false;
};

struct StripRect {
  float x = 0, y = 0, w = 0, h = 0;  // window pixels
};

class WaveformView {
 public:
  SongView view = SongView::waveform;
  SongAnalysis analysis;

  // Draws under the grid of the note timeline `s` placed at `r`, `scale` window pixels per
  // strip pixel; `song_offset` seconds are added to chart time to find the song's.
  void draw(ImDrawList* dl, const StripRect& r, const Shower& s, double scale, double song_offset);
  // The rows of the waveform for a strip, without drawing (also what the benchmark times).
  const std::vector<audio_aids::Peak>& rows(const StripRect& r, const Shower& s, double scale,
                                            double song_offset);

 private:
  void draw_waveform(ImDrawList* dl, const StripRect& r, const Shower& s, double scale,
                     double song_offset);
  void draw_spectrum(ImDrawList* dl, const StripRect& r, const Shower& s, double scale,
                     double song_offset);
  void draw_progress(ImDrawList* dl, const StripRect& r);
  std::vector<audio_aids::Peak> rows_;
  // Spectrogram tiles as textures, made when first seen.
  static constexpr int kTileFrames = 1024;
  std::vector<shell::Texture> tiles_;
  const audio_aids::Spectrogram* tiles_of_ = nullptr;
};

}  // namespace editor
