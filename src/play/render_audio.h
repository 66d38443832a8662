#pragma once
// A chart's sound without a device: the play screen runs frame by frame on the mixer it uses
// when playing, and the mix goes into a WAV file, hit sounds on their notes' samples.
#include <cstdint>
#include <functional>
#include <string>

namespace play {

struct AudioRenderOptions {
  std::string chart_dir;
  std::string out;          // the WAV file
  double from = 0;          // chart seconds
  double to = -1;           // chart seconds; below 0: the end of the song
  bool song = true;         // false: the hit sounds alone
  double rate = 1;          // playback rate, as the editor's music speed (0.1 to 4)
  bool keep_pitch = false;  // at a rate other than 1, stretch the song instead of resampling it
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

// Skins and settings as they stand (load them first). Writes nothing but `out`.
AudioRenderResult render_chart_audio(const AudioRenderOptions& options);

}  // namespace play
