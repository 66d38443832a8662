#pragma once
// The song's waveform as a pyramid of min/max peaks: level 0 holds one peak per 64 frames of the
// mono mix, each level above halves the count. A column of the waveform at any zoom then costs
// a few peaks, not the samples under it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace audio_aids {

// A stretch of interleaved stereo float samples and what keeps them alive.
struct SongSamples {
  std::shared_ptr<const void> owner;
  const float* stereo = nullptr;  // L R L R ...
  std::size_t frames = 0;
  int rate = 0;
  float mono(std::size_t frame) const { return 0.5f * (stereo[2 * frame] + stereo[2 * frame + 1]); }
};

struct Peak {
  float lo = 0, hi = 0;
  void add(const Peak& p) {
    lo = p.lo < lo ? p.lo : lo;
    hi = p.hi > hi ? p.hi : hi;
  }
};

class PeakPyramid {
 public:
  static constexpr std::size_t kBase = 64;  // frames per level-0 peak

  // Builds from the song; `progress` gets 0..1 now and then, `cancel` stops early (false).
  bool build(SongSamples song, const std::atomic<bool>* cancel = nullptr,
             const std::function<void(double)>& progress = {});
  bool empty() const { return levels_.empty(); }
  int rate() const { return song_.rate; }
  std::size_t frames() const { return song_.frames; }
  double length() const { return song_.rate > 0 ? double(song_.frames) / song_.rate : 0; }
  int level_count() const { return static_cast<int>(levels_.size()); }
  const std::vector<Peak>& level(int k) const { return levels_[static_cast<std::size_t>(k)]; }
  // The loudest sample of the whole song (0 when empty).
  float loudest() const;

  // Exact min/max of the mono mix over frames [a, b) (clamped to the song). {0, 0} when empty.
  Peak range(std::int64_t a, std::int64_t b) const;
  // `n` columns of `step` seconds each, the first starting at song second t0 (step may be
  // negative: columns run backwards in time, as rows run up a timeline). Each column reads the
  // level whose peaks are no wider than it, so its edges are exact to that level's width.
  void columns(double t0, double step, int n, Peak* out) const;

 private:
  SongSamples song_;
  std::vector<std::vector<Peak>> levels_;
};

}  // namespace audio_aids
