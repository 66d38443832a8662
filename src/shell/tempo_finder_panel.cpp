/*
 * Finds a song's tempo on a worker thread or from taps, and passes either result to take when its
 * button is pressed. detect() starts the worker, which leaves its outcome in found_ and
 * worker_error_ under mutex_ and then raises finished_. poll(), run by gui(), moves that outcome
 * to shown_ and error_. cancel() joins the worker, which uses this panel's members, so it runs
 * before the panel is destroyed.
 */
#include "shell/tempo_finder_panel.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>

#include "platform/audio.h"
#include "platform/fonts.h"
#include "shell/services.h"
#include "shell/ui.h"

namespace shell {

namespace {
const bool kTexts = platform::fonts::add_display_text(
    "检测BPM正在检测取消点击测速采用检测结果：首拍秒次没有找到稳定的节拍无法读取歌曲请先选择歌曲点"
    "击"
    "0123456789.%（）新谱面将使用偏移毫秒不用音频");
}

TempoFinderPanel::TempoFinderPanel() { (void)kTexts; }

TempoFinderPanel::~TempoFinderPanel() { cancel(); }

void TempoFinderPanel::cancel() {
  // The flag goes up before the join so that find_tempo, which is given its address, can stop
  // early; a decode under way is still waited for.
  cancel_ = true;
  worker_.join();
  busy_ = false;
  token_.reset();
}

void TempoFinderPanel::set_song_file(const std::string& path) {
  if (path == path_ && !song_.stereo) return;
  cancel();
  path_ = path;
  song_ = {};
  shown_ = {};
  error_.clear();
  taps_.reset();
}

void TempoFinderPanel::set_song(audio_aids::SongSamples song) {
  // The same buffer and length count as the same song, so handing it over again keeps the result
  // and any running detection.
  if (song.stereo == song_.stereo && song.frames == song_.frames) return;
  cancel();
  path_.clear();
  song_ = std::move(song);
  shown_ = {};
  error_.clear();
  taps_.reset();
}

void TempoFinderPanel::detect() {
  if (busy_) return;
  if (!song_.stereo && path_.empty()) {
    error_ = "请先选择歌曲";
    return;
  }
  cancel();
  // Must follow cancel(), which leaves the flag set; finished_ is cleared too, as a cancelled run
  // may have raised it without a poll().
  cancel_ = false;
  finished_ = false;
  busy_ = true;
  progress_ = 0;
  error_.clear();
  shown_ = {};
  token_ = services().begin_work ? services().begin_work() : nullptr;
  // The song and path are copied into the task, so the worker never reads the members that the
  // setters replace.
  worker_.start([this, song = song_, path = path_](std::stop_token) mutable {
    std::string why;
    if (!song.stereo) {
      auto decoded = platform::get_stream(path, &why);
      if (!decoded) {
        std::lock_guard lock(mutex_);
        worker_error_ = "无法读取歌曲: " + path;
        found_ = {};
        finished_ = true;
        return;
      }
      song = {decoded, decoded->samples.data(), decoded->frames(), decoded->rate};
    }
    audio_aids::TempoGuess g =
        audio_aids::find_tempo(song, &cancel_, [this](double f) { progress_ = f; });
    std::lock_guard lock(mutex_);
    found_ = g;
    // A cancelled run is not reported as a song without a steady beat.
    worker_error_ = g.ok || cancel_ ? "" : "没有找到稳定的节拍";
    finished_ = true;
  });
}

void TempoFinderPanel::poll() {
  // The exchange takes each finish once; the join then waits only for the worker's last steps.
  if (!finished_.exchange(false)) return;
  worker_.join();
  token_.reset();
  busy_ = false;
  std::lock_guard lock(mutex_);
  if (!cancel_) {
    shown_ = found_;
    error_ = worker_error_;
  }
}

audio_aids::TempoGuess TempoFinderPanel::result() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

void TempoFinderPanel::tap(double wall_seconds) {
  const double on_song = song_position ? song_position() : -1;
  const bool with_song = on_song >= 0;
  // A change between song and wall clock starts the count again.
  if (with_song != taps_on_song_) taps_.reset();
  taps_on_song_ = with_song;
  taps_.tap(with_song ? on_song : wall_seconds);
}

double TempoFinderPanel::tap_offset() const {
  const double bpm = taps_.bpm();
  if (!taps_on_song_ || bpm <= 0) return -1;
  const double p = 60.0 / bpm;
  // Folds the last tap back to the first beat, within one beat of zero: at 120 BPM p is 0.5, so a
  // tap at 10.3 s gives 0.3. The second fmod keeps a negative remainder in range.
  return std::fmod(std::fmod(taps_.last(), p) + p, p);
}

void TempoFinderPanel::gui(float width) {
  poll();
  const float s = ui::scale();
  ui::Id id("tempo_finder");
  const float bw = std::min(width * 0.48f, 260 * s);
  if (busy_) {
    char text[64];
    std::snprintf(text, sizeof text, "正在检测 %d%%", int(progress_ * 100));
    ImGui::ProgressBar(float(progress_), ImVec2(bw, ui::button_height()), text);
    ImGui::SameLine();
    if (ui::button("取消", bw * 0.5f)) cancel();
  } else if (ui::button("检测BPM", bw)) {
    detect();
  }
  ImGui::SameLine();
  char tap_label[64];
  // ImGui takes the ID from "###" onward, so the button stays the same control while its count
  // changes.
  std::snprintf(tap_label, sizeof tap_label, "点击测速（%d）###tap", taps_.taps());
  if (ui::button(tap_label, bw)) tap(ImGui::GetTime());
  if (!error_.empty()) ImGui::TextColored(ImVec4(1, 0.6f, 0.3f, 1), "%s", error_.c_str());
  const audio_aids::TempoGuess g = result();
  if (g.ok) {
    ImGui::Text("检测结果：BPM %.2f，首拍 %.3f 秒", g.bpm, g.offset);
    ImGui::SameLine();
    if (ui::button("采用###take_found", 120 * s) && take) take(g.bpm, g.offset);
  }
  if (taps_.bpm() > 0 && taps_.taps() >= 2) {
    const double off = tap_offset();
    if (off >= 0)
      ImGui::Text("点击测速：BPM %.2f，首拍 %.3f 秒（%d 次）", taps_.bpm(), off, taps_.taps());
    else
      ImGui::Text("点击测速：BPM %.2f（%d 次）", taps_.bpm(), taps_.taps());
    ImGui::SameLine();
    if (ui::button("采用###take_taps", 120 * s) && take) take(taps_.bpm(), off);
  }
}

}  // namespace shell
