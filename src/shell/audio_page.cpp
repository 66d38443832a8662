/*
 * Draws the audio settings and runs the latency calibration on the mixer's clock. Starting sets a
 * time origin; each drawn frame then queues the ticks that are nearly due and records their
 * planned times. Taps are stamped with the same clock, so the measurement can compare both lists,
 * and the flash looks up the same tick times shifted by the stored latency. Latency is read and
 * written under the current device name, so a device change switches the value at once.
 */
#include "shell/audio_page.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "audio_aids/aid_settings.h"
#include "audio_aids/output_latency.h"
#include "platform/audio.h"
#include "platform/fonts.h"
#include "shell/ui.h"

namespace shell {

namespace {
// The bool exists only to make this call run during static initialisation.
const bool kTexts = platform::fonts::add_display_text(
    "编辑器谱面背后显示波形频谱无节拍器播放时每拍一声，小节首拍重音保持音高调整音乐速度时不改变音调"
    "（时间拉伸）输出延迟校准音频设备当前延迟毫秒开始停止点击测得采用跟着节拍声点击，或拖动滑块直到"
    "节拍声与闪光同时出现。每个音频设备分别保存。无静音运行");

platform::Mixer& mixer() { return platform::audio().mixer(); }
}  // namespace

AudioPage::AudioPage() {
  (void)kTexts;
  beat_.data = platform::make_tone(1000, 0.03, 48000, 0.6f, 0.003);
  bar_.data = platform::make_tone(1600, 0.04, 48000, 0.8f, 0.003);
}

std::string AudioPage::device() const { return platform::audio().status().device_name; }

double AudioPage::latency_ms() const { return audio_aids::output_latency_ms(device()); }
void AudioPage::set_latency_ms(double ms) { audio_aids::set_output_latency_ms(device(), ms); }

void AudioPage::start() {
  platform::audio().start();
  running_ = true;
  ticks_.clear();
  taps_.clear();
  scheduled_ = 0;
  // The first tick lies 0.3 s ahead, beyond the 0.15 s window of schedule(), so the call below
  // queues nothing yet and a later frame queues tick 0.
  start_ = mixer().now() + 0.3;
  schedule();
}

// Ticks and taps are kept until the next start, so the measured result can still be read and
// adopted after stopping.
void AudioPage::stop() { running_ = false; }

void AudioPage::schedule() {
  if (!running_) return;
  const double now = mixer().now();
  // A little ahead, so each tick starts on its sample rather than at the next mix.
  while (start_ + scheduled_ * kPeriod < now + 0.15) {
    // Computed from the origin and the count, not by adding up periods, so rounding errors do not
    // pile up: tick 2 is at start_ + 1.2.
    const double t = start_ + scheduled_ * kPeriod;
    // Ticks 0, 4, 8 and so on take the bar sound.
    const auto& clip = scheduled_ % 4 == 0 ? bar_ : beat_;
    // After a long frame a tick may already be past; its delay is then held at 0.
    mixer().play_sound(std::static_pointer_cast<const platform::SoundData>(clip.data), 0.8f,
                       std::max(0.0, t - now));
    ticks_.push_back(t);
    ++scheduled_;
  }
}

void AudioPage::tap() {
  if (running_) taps_.push_back(mixer().now());
}

double AudioPage::measured_ms() const {
  // Needs six taps: two are skipped and at least four remain. Below that, -1 means no result.
  if (static_cast<int>(taps_.size()) < kFirstTapsSkipped + 4) return -1;
  // The first taps find the beat; they are left out.
  std::vector<double> taps(taps_.begin() + kFirstTapsSkipped, taps_.end());
  return audio_aids::latency_from_taps(ticks_, taps);
}

bool AudioPage::flashing() const {
  if (!running_ || ticks_.empty()) return false;
  // The tick time being heard now, if sound is late by the latency. With 200 ms, a tick at 10.0
  // lights the circle from 10.2 until 10.32.
  const double seen = mixer().now() - latency_ms() / 1000;
  // Goes newest first and passes over ticks queued for the future; the first one already due
  // decides.
  for (auto it = ticks_.rbegin(); it != ticks_.rend(); ++it)
    if (*it <= seen) return seen - *it < 0.12;
  return false;
}

void AudioPage::gui(double) {
  const float s = ui::scale();
  const float w = std::min(ImGui::GetContentRegionAvail().x, 1100 * s);
  ImGui::Dummy(ImVec2(0, 6 * s));
  ImGui::TextUnformatted("编辑器谱面背后显示");
  const audio_aids::SongView view = audio_aids::song_view();
  const struct {
    const char* label;
    audio_aids::SongView v;
  } views[] = {{"波形", audio_aids::SongView::waveform},
               {"频谱", audio_aids::SongView::spectrum},
               {"无", audio_aids::SongView::off}};
  // The current choice was read before the buttons, so a click moves the highlight on the next
  // frame.
  for (const auto& v : views) {
    ImGui::SameLine();
    ui::StyleColor c(ImGuiCol_Button,
                     view == v.v ? IM_COL32(90, 100, 130, 255) : IM_COL32(40, 46, 62, 255));
    if (ui::button(v.label, 120 * s)) audio_aids::set_song_view(v.v);
  }
  bool metronome = audio_aids::metronome_on();
  if (ImGui::Checkbox("节拍器：播放时每拍一声，小节首拍重音", &metronome))
    audio_aids::set_metronome_on(metronome);
  ui::record("节拍器");
  bool keep = audio_aids::keep_pitch_on();
  if (ImGui::Checkbox("保持音高：调整音乐速度时不改变音调（时间拉伸）", &keep))
    audio_aids::set_keep_pitch_on(keep);
  ui::record("保持音高");

  ImGui::Dummy(ImVec2(0, 12 * s));
  ImGui::TextUnformatted("输出延迟校准");
  ImGui::TextDisabled("音频设备：%s", device().empty() ? "无（静音运行）" : device().c_str());
  ui::text_wrapped("跟着节拍声点击，或拖动滑块直到节拍声与闪光同时出现。每个音频设备分别保存。");
  float ms = static_cast<float>(latency_ms());
  ImGui::SetNextItemWidth(w * 0.6f);
  if (ImGui::SliderFloat("##latency", &ms, 0.f, float(audio_aids::kMaxLatencyMs), "%.0f 毫秒"))
    set_latency_ms(std::round(ms));
  ui::record("latency slider");
  if (ui::button(running_ ? "停止" : "开始", 200 * s)) running_ ? stop() : start();
  // Comes after the start/stop button so that a stop pressed in this frame queues no more ticks.
  schedule();
  ImGui::SameLine();
  {
    // Only dims the button; tap() itself ignores presses while stopped.
    ui::Alpha a(running_ ? 1.f : 0.4f);
    if (ui::button("点击", 300 * s)) tap();
  }
  // Key repeat is off, so holding the space key counts as one tap.
  if (running_ && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Space), false)) tap();
  // The flash, the latency after each tick.
  ImGui::SameLine();
  const float r = ui::button_height() * 0.45f;
  ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(2 * r + 8 * s, 2 * r));
  ImGui::GetWindowDrawList()->AddCircleFilled(
      ImVec2(p.x + r + 4 * s, p.y + r), r,
      flashing() ? IM_COL32(250, 234, 182, 255) : IM_COL32(60, 64, 80, 255));
  const double m = measured_ms();
  if (m >= 0) {
    ImGui::Text("测得 %.0f 毫秒（%d 次点击）", std::max(0.0, m), int(taps_.size()));
    ImGui::SameLine();
    if (ui::button("采用", 160 * s)) set_latency_ms(std::max(0.0, m));
  }
}

}  // namespace shell
