/*
 * Analyses the song on a worker thread and draws the result as a waveform or spectrogram strip
 * that scrolls with the note grid. start() cancels old work and begins on the peaks; the
 * spectrogram is built only once the spectrum view has asked for it. The worker publishes each
 * finished result under mutex_, and draw() polls every frame, showing a progress bar until the
 * result appears. The setters at the top change an aid's setting and save the options at once.
 */
#include "editor/waveform_view.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "core/settings.h"
#include "editor/model/shower.h"
#include "platform/fonts.h"
#include "platform/images.h"

namespace editor {

namespace {

const bool kTexts = platform::fonts::add_display_text("波形频谱无正在计算");

// Spectrogram colours: dark blue through magenta to pale yellow, by loudness.
ImU32 heat(std::uint8_t v) {
  // Silence gives (0, 0, 89) at alpha 51, a faint blue; green stays at zero until half loudness,
  // and alpha stops at 0.78.
  const float t = v / 255.f;
  const float r = std::clamp(1.6f * t, 0.f, 1.f);
  const float g = std::clamp(2.2f * t - 1.1f, 0.f, 1.f);
  const float b = std::clamp(0.35f + 1.2f * t - 1.5f * t * t, 0.f, 1.f);
  const float a = std::clamp(0.2f + 1.0f * t, 0.f, 0.78f);  // notes and grid stay readable
  return IM_COL32(int(r * 255), int(g * 255), int(b * 255), int(a * 255));
}

}  // namespace

const char* song_view_label(SongView view) {
  (void)kTexts;
  switch (view) {
    case SongView::waveform:
      return "波形";
    case SongView::spectrum:
      return "频谱";
    default:
      return "无";
  }
}

void cycle_song_view() {
  // Steps through the values 0, 1, 2 and back to 0, so a new SongView value needs the 3 changed
  // too.
  audio_aids::set_song_view(SongView((int(audio_aids::song_view()) + 1) % 3));
  Option.save_file();
}

void set_metronome(bool on) {
  audio_aids::set_metronome_on(on);
  Option.save_file();
}

void set_keep_pitch(bool on) {
  audio_aids::set_keep_pitch_on(on);
  Option.save_file();
}

// [SECTION] Analysis.

SongAnalysis::~SongAnalysis() {
  // The worker writes to this object's members, so it must have ended before they are destroyed;
  // setting cancel_ first shortens the wait.
  cancel_ = true;
  worker_.join();
}

void SongAnalysis::start(audio_aids::SongSamples song) {
  // song_aids_frame calls this every frame, so the same samples must return here or the analysis
  // would restart endlessly.
  if (song.stereo == song_.stereo && song.frames == song_.frames) return;
  cancel_ = true;
  // The join must come before the reset: a worker still running could publish the old song's peaks
  // after the results were cleared. It also must come before cancel_ is lowered, or that worker
  // might miss the cancellation.
  worker_.join();
  cancel_ = false;
  {
    std::lock_guard lock(mutex_);
    // spectrum_asked_ is left as it is, so once the spectrum has been viewed, later songs get
    // theirs built right after the peaks.
    pyramid_.reset();
    spectrum_.reset();
    spectrum_tried_ = false;
  }
  song_ = std::move(song);
  if (!song_.stereo) return;
  run(false);
}

void SongAnalysis::want_spectrum() {
  if (!song_.stereo) return;
  {
    std::lock_guard lock(mutex_);
    spectrum_asked_ = true;
    if (spectrum_tried_) return;
  }
  // A worker still on the peaks goes on to the spectrum by itself; one that has finished is
  // started again for it alone.
  if (!worker_.running()) run(true);
}

// These labels are also compared by value in draw_progress, so both places must change together.
std::string SongAnalysis::working() const {
  switch (working_.load()) {
    case 1:
      return "波形";
    case 2:
      return "频谱";
    default:
      return "";
  }
}

void SongAnalysis::run(bool spectrum_only) {
  std::shared_ptr<void> token =
      shell::services().begin_work ? shell::services().begin_work() : nullptr;
  // The worker gets its own copy of the sample description and never reads song_, which start()
  // replaces.
  audio_aids::SongSamples song = song_;
  worker_.start([this, song, spectrum_only, token](std::stop_token) {
    auto report = [this](double f) { progress_ = f; };
    if (!spectrum_only) {
      working_ = 1;
      progress_ = 0;
      auto p = std::make_shared<audio_aids::PeakPyramid>();
      if (p->build(song, &cancel_, report)) {
        std::lock_guard lock(mutex_);
        pyramid_ = std::move(p);
      }
    }
    bool asked;
    {
      std::lock_guard lock(mutex_);
      asked = spectrum_asked_ && !spectrum_tried_;
      // Marked before building and under the same lock as the test, so a failed build is not
      // started again every frame. Only a new song clears the mark.
      if (asked) spectrum_tried_ = true;
    }
    if (asked && !cancel_) {
      working_ = 2;
      progress_ = 0;
      auto s = std::make_shared<audio_aids::Spectrogram>();
      if (s->build(song, &cancel_, report)) {
        std::lock_guard lock(mutex_);
        spectrum_ = std::move(s);
      }
    }
    working_ = 0;
  });
}

// The plain pointer outlives the lock because a result is set once per song and dropped only in
// start(), after the join. Don't hold it across a call to start().
const audio_aids::PeakPyramid* SongAnalysis::pyramid() const {
  std::lock_guard lock(mutex_);
  return pyramid_.get();
}

const audio_aids::Spectrogram* SongAnalysis::spectrum() const {
  std::lock_guard lock(mutex_);
  return spectrum_.get();
}

// [SECTION] Drawing.

const std::vector<audio_aids::Peak>& WaveformView::rows(const StripRect& r, const Shower& s,
                                                        double scale, double song_offset) {
  // One row per pixel, with a partial pixel rounded up: a height of 300.4 gives 301 rows. The
  // buffer is reused, so the returned reference shows new contents after the next call.
  const int n = std::max(0, int(std::ceil(r.h)));
  rows_.resize(std::size_t(n));
  const audio_aids::PeakPyramid* p = analysis.pyramid();
  if (!p || n == 0 || scale <= 0 || s.beat_space <= 0) {
    std::fill(rows_.begin(), rows_.end(), audio_aids::Peak{});
    return rows_;
  }
  // Row j spans window pixels [j, j + 1) from the strip's top; time runs up.
  const double step = -1.0 / (scale * 1000 * s.beat_space);
  // Position 0 is the strip's top edge; song_offset turns the grid's time there into song time.
  // The negative step makes each lower row earlier.
  const double top = s.get_time_by_pos(0) + song_offset;
  p->columns(top, step, n, rows_.data());
  return rows_;
}

void WaveformView::draw(ImDrawList* dl, const StripRect& r, const Shower& s, double scale,
                        double song_offset) {
  // Returning here also means the spectrogram is never requested until its view is chosen.
  if (view == SongView::off || !analysis.has_song()) return;
  if (view == SongView::spectrum) {
    analysis.want_spectrum();
    draw_spectrum(dl, r, s, scale, song_offset);
  } else {
    draw_waveform(dl, r, s, scale, song_offset);
  }
  draw_progress(dl, r);
}

void WaveformView::draw_waveform(ImDrawList* dl, const StripRect& r, const Shower& s, double scale,
                                 double song_offset) {
  if (!analysis.pyramid()) return;
  const std::vector<audio_aids::Peak>& peaks = rows(r, s, scale, song_offset);
  // The loudest moment touches the edges, and a square-root scale keeps quiet passages visible.
  const float loud = std::max(0.05f, analysis.pyramid()->loudest());
  const float cx = r.x + r.w / 2, half = r.w * 0.48f;
  auto x_of = [&](float v) {
    // With loud at 0.8, a peak of -0.2 gives sqrt(0.25) = 0.5; on a strip 100 wide, half is 48, so
    // the edge lies 24 pixels left of the centre.
    const float m = std::sqrt(std::min(1.f, std::abs(v) / loud));
    return cx + (v < 0 ? -m : m) * half;
  };
  const ImU32 col = IM_COL32(90, 170, 255, 120);
  int drawn = 0;
  // PrimReserve needs the exact total in advance, so this test must match the one that skips rows
  // in the loop below.
  for (const audio_aids::Peak& p : peaks) drawn += p.hi > p.lo;
  if (drawn == 0) return;
  // One quad per row, written straight into the list.
  dl->PrimReserve(drawn * 6, drawn * 4);
  for (std::size_t j = 0; j < peaks.size(); ++j) {
    const audio_aids::Peak& p = peaks[j];
    if (!(p.hi > p.lo)) continue;
    const float y = r.y + float(j);
    const float x0 = x_of(p.lo), x1 = x_of(p.hi);
    // At least one pixel wide, so quiet rows still show.
    dl->PrimRect(ImVec2(x0, y), ImVec2(std::max(x1, x0 + 1), y + 1), col);
  }
}

void WaveformView::draw_spectrum(ImDrawList* dl, const StripRect& r, const Shower& s, double scale,
                                 double song_offset) {
  const audio_aids::Spectrogram* sg = analysis.spectrum();
  if (!sg || sg->empty() || scale <= 0 || s.beat_space <= 0) return;
  if (tiles_of_ != sg) {
    // Rounded up so that a partly filled last tile has a slot.
    tiles_.assign(std::size_t((sg->frames() + kTileFrames - 1) / kTileFrames), {});
    tiles_of_ = sg;
  }
  // Song seconds at the strip's bottom and top edges.
  const double t_top = s.get_time_by_pos(0) + song_offset;
  const double t_bottom = s.get_time_by_pos(r.h / scale) + song_offset;
  // Scale 2 with beat_space 0.25 gives 500 pixels per second, which matches a step of -0.002
  // seconds per row in rows().
  const double px_per_s = scale * 1000 * s.beat_space;
  const double hop = sg->hop();
  // f0 is included and f1 is not. With a hop of 0.01, a strip from 1.234 to 2.345 seconds gives
  // 123 and 236, so frames 123 to 235 are drawn, enough to cover both edges.
  const int f0 = std::max(0, int(std::floor(t_bottom / hop)));
  const int f1 = std::min(sg->frames(), int(std::ceil(t_top / hop)) + 1);
  // Happens when the strip lies wholly past the song's end, for example.
  if (f1 <= f0) return;
  auto& sv = shell::services();
  for (int tile = f0 / kTileFrames; tile <= (f1 - 1) / kTileFrames; ++tile) {
    shell::Texture& tex = tiles_[std::size_t(tile)];
    const int first = tile * kTileFrames;
    const int count = std::min(kTileFrames, sg->frames() - first);
    // Textures are made the first time a tile comes into view and then kept; one that fails stays
    // empty and is tried again next frame.
    if (!tex && sv.make_texture) {
      // Later frames at the top, as time runs up the strip; bands low to high left to right.
      platform::SurfacePtr surf = platform::make_surface(sg->bands, count);
      if (!surf) continue;
      SDL_LockSurface(surf.get());
      for (int f = 0; f < count; ++f) {
        // Rows are found by the surface's pitch in bytes, which may be larger than bands times
        // four.
        auto* px =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surf->pixels) +
                                             std::size_t(count - 1 - f) * std::size_t(surf->pitch));
        const std::uint8_t* cells = sg->row(first + f);
        for (int b = 0; b < sg->bands; ++b) {
          const ImU32 c = heat(cells[b]);  // ImGui packs ABGR, as RGBA32 lies in memory here
          px[b] = c;
        }
      }
      SDL_UnlockSurface(surf.get());
      tex = sv.make_texture(std::shared_ptr<SDL_Surface>(surf.release(), SDL_FreeSurface));
    }
    if (!tex) continue;
    // Frame f covers song seconds [f - 1/2, f + 1/2) hops.
    const double tile_lo = (first - 0.5) * hop, tile_hi = (first + count - 0.5) * hop;
    // Later times lie higher: with t_top at 10 and 100 pixels per second, a tile from 8 to 9
    // seconds runs from 200 up to 100 pixels below the top. That is why y_hi is the image's upper
    // edge.
    const float y_lo = r.y + float((t_top - tile_lo) * px_per_s);
    const float y_hi = r.y + float((t_top - tile_hi) * px_per_s);
    // A tile usually reaches beyond the strip, so it is clipped rather than cut.
    dl->PushClipRect(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), true);
    dl->AddImage(tex.id, ImVec2(r.x, y_hi), ImVec2(r.x + r.w, y_lo));
    dl->PopClipRect();
  }
}

void WaveformView::draw_progress(ImDrawList* dl, const StripRect& r) {
  const std::string what = analysis.working();
  if (what.empty()) return;
  // The bar appears only for the result this view waits for; peaks being built stay unannounced in
  // the spectrum view.
  const bool needed = (what == "波形" && view == SongView::waveform) ||
                      (what == "频谱" && view == SongView::spectrum);
  if (!needed) return;
  ImFont* font = platform::fonts::ui_font();
  const float p = float(std::clamp(analysis.progress(), 0.0, 1.0));
  // A strip 300 wide gets a bar of 280, leaving 10 on each side; wide strips stop at 360.
  const float w = std::min(r.w - 20, 360.f), h = 10;
  const float x = r.x + (r.w - w) / 2, y = r.y + 48;
  char text[64];
  std::snprintf(text, sizeof text, "正在计算%s %d%%", what.c_str(), int(p * 100));
  if (font) dl->AddText(font, 22, ImVec2(x, y - 28), IM_COL32(255, 255, 255, 230), text);
  dl->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + h), IM_COL32(0, 0, 0, 170), 4);
  dl->AddRectFilled(ImVec2(x, y), ImVec2(x + w * p, y + h), IM_COL32(250, 234, 182, 230), 4);
}

}  // namespace editor
