/*
 * Reduces a song to levels of min/max peaks, then answers range and column queries from them. The
 * base level is scanned from the samples and each further level pairs up the one below, until a
 * single peak covers the song. The samples are kept as well, because range reads them where a
 * query cuts through a base peak. Queries on an empty pyramid give zero peaks, so a build must
 * succeed first.
 */
#include "audio_aids/peak_pyramid.h"

#include <algorithm>
#include <cmath>

namespace audio_aids {

bool PeakPyramid::build(SongSamples song, const std::atomic<bool>* cancel,
                        const std::function<void(double)>& progress) {
  // Cleared before any check, and refilled only after the last cancel test, so a refused or
  // cancelled build leaves the pyramid empty.
  levels_.clear();
  song_ = {};
  if (!song.stereo || song.frames == 0 || song.rate <= 0) return false;
  // Rounds up so leftover frames get a peak: 130 frames make 3 blocks, the last holding 2 frames.
  const std::size_t blocks = (song.frames + kBase - 1) / kBase;
  std::vector<Peak> base(blocks);
  // The base level is nearly all the work; report it in slices.
  const std::size_t slice = std::max<std::size_t>(1, blocks / 100);
  for (std::size_t b = 0; b < blocks; ++b) {
    if (b % slice == 0) {
      if (cancel && cancel->load(std::memory_order_relaxed)) return false;
      if (progress) progress(0.95 * double(b) / double(blocks));
    }
    const std::size_t a = b * kBase, e = std::min(song.frames, a + kBase);
    float lo = song.mono(a), hi = lo;
    for (std::size_t i = a + 1; i < e; ++i) {
      const float v = song.mono(i);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    base[b] = {lo, hi};
  }
  levels_.push_back(std::move(base));
  while (levels_.back().size() > 1) {
    const std::vector<Peak>& below = levels_.back();
    std::vector<Peak> up((below.size() + 1) / 2);
    for (std::size_t i = 0; i < up.size(); ++i) {
      up[i] = below[2 * i];
      // With an odd count the last peak has no partner and moves up alone, so 5 peaks become 3,
      // then 2, then 1.
      if (2 * i + 1 < below.size()) up[i].add(below[2 * i + 1]);
    }
    levels_.push_back(std::move(up));
  }
  song_ = std::move(song);
  if (progress) progress(1.0);
  return true;
}

float PeakPyramid::loudest() const {
  if (levels_.empty()) return 0;
  const Peak& top = levels_.back().front();
  return std::max(std::abs(top.lo), std::abs(top.hi));
}

Peak PeakPyramid::range(std::int64_t a, std::int64_t b) const {
  if (levels_.empty()) return {};
  a = std::clamp<std::int64_t>(a, 0, std::int64_t(song_.frames));
  b = std::clamp<std::int64_t>(b, 0, std::int64_t(song_.frames));
  if (b <= a) return {};
  // Starts from the first sample, not {0, 0}, which would pull zero into a range that never
  // touches it.
  Peak p{song_.mono(std::size_t(a)), song_.mono(std::size_t(a))};
  const std::int64_t base = kBase;
  // Head and tail frames that do not fill a level-0 peak come from the samples.
  while (a < b && (a % base != 0 || b - a < base))
    p.add({song_.mono(std::size_t(a)), song_.mono(std::size_t(a))}), ++a;
  while (b > a && b % base != 0 && b - a >= base) {
    --b;
    p.add({song_.mono(std::size_t(b)), song_.mono(std::size_t(b))});
  }
  // Whole peaks: the widest aligned one that fits, from the left.
  while (a < b) {
    // For frames 100 to 400, the loops above read 100..127 and 384..399 as samples, leaving
    // 128..384. Index 2 allows a width of 2 but not 4, so level 1 gives 128..256; index 4 would
    // align to 4 but that overshoots, so level 1 gives 256..384 as well.
    std::int64_t idx = a / base, width = 1;
    int k = 0;
    while (k + 1 < level_count() && idx % (width * 2) == 0 && a + base * width * 2 <= b) {
      width *= 2;
      ++k;
    }
    if (a + base * width > b) {  // the song's last, short peak
      p.add(levels_[0][std::size_t(idx)]);
      break;
    }
    p.add(levels_[std::size_t(k)][std::size_t(idx / width)]);
    a += base * width;
  }
  return p;
}

void PeakPyramid::columns(double t0, double step, int n, Peak* out) const {
  if (n <= 0) return;
  if (levels_.empty() || !std::isfinite(t0) || !std::isfinite(step) || step == 0) {
    std::fill(out, out + n, Peak{});
    return;
  }
  const double rate = song_.rate;
  const double span = std::abs(step) * rate;  // frames per column
  const auto total = std::int64_t(song_.frames);
  if (span < double(kBase)) {
    // Zoomed in past the base level: the samples themselves, a few per column.
    for (int i = 0; i < n; ++i) {
      // A negative step puts c1 before c0, hence the min and max when taking the edges.
      const double c0 = (t0 + step * i) * rate, c1 = c0 + step * rate;
      auto a = std::int64_t(std::floor(std::min(c0, c1)));
      auto b = std::int64_t(std::ceil(std::max(c0, c1)));
      out[i] = a >= total || b <= 0 ? Peak{} : range(a, std::max(b, a + 1));
    }
    return;
  }
  // Picks the widest peaks that still fit a column. A step of 0.01 s at 48000 Hz spans 480 frames,
  // so level 2 with 256 frames per peak is used.
  int k = 0;
  while (k + 1 < level_count() && double(kBase << (k + 1)) <= span) ++k;
  const std::vector<Peak>& lv = levels_[std::size_t(k)];
  const double width = double(kBase << k);  // frames per peak at this level
  const auto count = std::int64_t(lv.size());
  for (int i = 0; i < n; ++i) {
    const double c0 = (t0 + step * i) * rate, c1 = c0 + step * rate;
    auto a = std::int64_t(std::floor(std::min(c0, c1) / width));
    auto b = std::int64_t(std::ceil(std::max(c0, c1) / width));
    a = std::max<std::int64_t>(a, 0);
    b = std::min(b, count);
    // A column wholly outside the song is drawn flat.
    if (b <= a) {
      out[i] = {};
      continue;
    }
    Peak p = lv[std::size_t(a)];
    for (std::int64_t j = a + 1; j < b; ++j) p.add(lv[std::size_t(j)]);
    out[i] = p;
  }
}

}  // namespace audio_aids
