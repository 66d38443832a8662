/*
 * Runs a video export from inside the window's frame loop as a small state machine. start() moves
 * from Choose to Running, and draw_body() calls pump(), which advances the render a slice at a
 * time. Once all frames are drawn, a helper thread completes the file during Finishing, and pump()
 * then moves to Done or Failed. The helper holds a raw pointer to the job, so it must be joined
 * before job_ is reset.
 */
#include "shell/video_export_popup.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/messages.h"
#include "core/paths.h"
#include "platform/fonts.h"
#include "shell/ui.h"
#include "video/render_video.h"

namespace fs = std::filesystem;

namespace shell {

namespace {

// The initializer matters for its side effect: it passes the characters this pop-up shows to the
// font module.
const bool kTexts = platform::fonts::add_display_text(
    "导出视频尺寸帧率每秒帧保存到开始导出取消导出正在导出第约剩已完成视频已导出到确定文件已存在"
    "，导出完成时会替换它已取消无法失败视频文件夹或");

// Rounds to whole seconds and pads them: 65.2 gives "1:05", and a negative estimate gives "0:00".
std::string clock_text(double seconds) {
  const long s = std::lround(std::max(0.0, seconds));
  return std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60);
}

}  // namespace

// With root "/s/" and entry "clips", the result is "/s/clips.mp4", or "/s/clips/<chart>.mp4" when
// that folder exists. The root is joined without adding a separator, so it has to end in '/'.
std::string video_target(const std::string& storage_root, const std::string& entered,
                         const std::string& chart_name) {
  std::string path = entered;
  if (path.empty() || path.front() != '/') path = storage_root + path;
  std::error_code ec;
  if (path.back() == '/' || fs::is_directory(path, ec)) {
    if (path.back() != '/') path += '/';
    return path + chart_name + ".mp4";
  }
  // Only the last path component is searched for a dot, so "/a.b/clip" still gets its extension.
  const size_t slash = path.rfind('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.find('.') == std::string::npos) path += ".mp4";
  return path;
}

VideoExportPopUp::VideoExportPopUp(ShellApp* app) : PopUp("video"), app_(app) {
  (void)kTexts;
  title_text = "导出视频";
  // The body draws its own buttons: they change with the stage.
  ok_text = "";
  cancel_text = "";
  path.select_folder = true;
  path.default_text = "保存到（文件夹或 .mp4 文件）";
}

// A std::thread that is still joinable when destroyed ends the program, so the helper is joined
// here first.
VideoExportPopUp::~VideoExportPopUp() { end_job(); }

void VideoExportPopUp::end_job() {
  // The join comes first because the helper may still be inside complete() on this job.
  if (finisher_.joinable()) finisher_.join();
  job_.reset();  // unfinished: its temporary goes
}

void VideoExportPopUp::open_for(const std::string& chart_folder) {
  if (stage_ == Stage::Running || stage_ == Stage::Finishing) {
    open();  // one export at a time: show the one running
    return;
  }
  chart_folder_ = chart_folder;
  stage_ = Stage::Choose;
  error_.clear();
  open();
}

void VideoExportPopUp::start() {
  // Both choices are public fields, so they are clamped before they index the tables.
  const VideoSize& size = kVideoSizes[std::clamp(size_choice, 0, 2)];
  video::VideoOptions o;
  o.chart_dir = chart_folder_;
  o.width = size.width;
  o.height = size.height;
  o.fps = kVideoRates[std::clamp(rate_choice, 0, 1)];
  target_ = video_target(Path.storage_root, path.text, fs::path(chart_folder_).filename().string());
  o.out = target_;
  job_ = std::make_unique<video::VideoRender>();
  std::string why;
  if (!job_->open(o, &why)) {
    job_.reset();
    error_ = why;
    stage_ = Stage::Failed;
    DebugLayer.add_text("导出视频失败: " + why, "error");
    return;
  }
  total_ = job_->total_frames();
  drawn_ = 0;
  fraction_ = remaining_ = 0;
  stage_ = Stage::Running;
}

// In Choose, Done and Failed there is no work to stop, and this just closes the pop-up.
void VideoExportPopUp::cancel() {
  if (stage_ == Stage::Running || stage_ == Stage::Finishing) {
    if (finisher_.joinable()) finisher_.join();
    if (job_) job_->cancel();
    job_.reset();
    stage_ = Stage::Choose;
    DebugLayer.add_text("已取消导出视频，未留下文件");
  }
  close();
}

void VideoExportPopUp::pump() {
  if (stage_ == Stage::Running && job_) {
    // A few milliseconds of the window's frame: the snapshots are quick, the drawing threads
    // and the encoder do the heavy part, and a full pipeline ends the slice early.
    if (!job_->step(0.008, false)) {
      error_ = job_->error().empty() ? "视频编码失败" : job_->error();
      job_.reset();
      stage_ = Stage::Failed;
      DebugLayer.add_text("导出视频失败: " + error_, "error");
      return;
    }
    if (job_->all_drawn()) {
      stage_ = Stage::Finishing;
      // Cleared before the thread starts; a true left from an earlier export would make pump()
      // treat this one as ended.
      finished_ = false;
      video::VideoRender* job = job_.get();
      finisher_ = std::thread([this, job] {
        // The result and its message are written before the atomic flag, so the window thread may
        // read both once it sees finished_ as true.
        finish_ok_ = job->complete(&finish_error_);
        finished_ = true;
      });
    }
  }
  // Progress is read before the finished check below, which destroys the job; the last figures
  // stay in the members.
  if (job_) {
    video::VideoProgress p = job_->progress();
    fraction_ = p.fraction();
    remaining_ = p.remaining;
    drawn_ = p.drawn;
  }
  if (stage_ == Stage::Finishing && finished_) {
    // The thread has set its flag, so this join is brief; it also leaves finisher_ ready to take a
    // new thread.
    finisher_.join();
    job_.reset();
    if (finish_ok_) {
      stage_ = Stage::Done;
      DebugLayer.add_text("已导出视频到 " + target_);
    } else {
      stage_ = Stage::Failed;
      error_ = finish_error_;
      DebugLayer.add_text("导出视频失败: " + error_, "error");
    }
  }
}

void VideoExportPopUp::draw_body(float width) {
  // Pumping first lets a stage change show in the same frame.
  pump();
  const float s = ui::scale();
  const float half = (width - ImGui::GetStyle().ItemSpacing.x) / 2;
  switch (stage_) {
    case Stage::Choose: {
      ImGui::TextUnformatted("尺寸：");
      for (int i = 0; i < 3; ++i) {
        if (i) ImGui::SameLine();
        ImGui::RadioButton(kVideoSizes[i].caption, &size_choice, i);
        ui::record(kVideoSizes[i].caption);
      }
      ImGui::TextUnformatted("帧率：");
      for (int i = 0; i < 2; ++i) {
        if (i) ImGui::SameLine();
        std::string caption = "每秒 " + std::to_string(kVideoRates[i]) + " 帧";
        ImGui::RadioButton(caption.c_str(), &rate_choice, i);
        ui::record(caption.c_str());
      }
      ImGui::TextUnformatted("保存到：");
      path.draw(*app_, "video_path", width);
      // Built by the same call as in start(), so the path shown is the one the export will use.
      const std::string where =
          video_target(Path.storage_root, path.text, fs::path(chart_folder_).filename().string());
      ImGui::TextDisabled("%s", ui::wrap(where, width).c_str());
      std::error_code ec;
      if (fs::exists(where, ec)) ui::text_colored(0xffff00, "文件已存在，导出完成时会替换它");
      ImGui::Dummy(ImVec2(0, 4 * s));
      if (ui::button("取消", half)) press_cancel();
      ImGui::SameLine();
      if (ui::button("开始导出", half)) start();
      break;
    }
    case Stage::Running:
    case Stage::Finishing: {
      ImGui::TextUnformatted(stage_ == Stage::Running ? "正在导出视频" : "正在完成视频文件");
      char label[32];
      // Rounded down, so 99.7 percent shows as 99% and 100% appears only at the full fraction.
      std::snprintf(label, sizeof label, "%d%%", int(std::floor(fraction_ * 100)));
      ImGui::ProgressBar(float(fraction_), ImVec2(width, 36 * s), label);
      ui::record("video progress");
      std::string line = "第 " + std::to_string(drawn_) + " / " + std::to_string(total_) + " 帧";
      // With no positive estimate, the time left is omitted.
      if (remaining_ > 0) line += "，约剩 " + clock_text(remaining_);
      ImGui::TextDisabled("%s", line.c_str());
      ImGui::Dummy(ImVec2(0, 4 * s));
      if (ui::button("取消导出", width)) press_cancel();
      break;
    }
    case Stage::Done:
      ImGui::TextUnformatted("视频已导出到：");
      ui::text_wrapped(target_);
      ImGui::Dummy(ImVec2(0, 4 * s));
      if (ui::button("确定", width)) {
        // Returns to Choose so that the finished result is not shown again at the next opening.
        stage_ = Stage::Choose;
        close();
      }
      break;
    case Stage::Failed:
      ui::text_colored(0xff4500, ui::wrap(error_, width));
      ImGui::Dummy(ImVec2(0, 4 * s));
      if (ui::button("确定", width)) {
        stage_ = Stage::Choose;
        close();
      }
      break;
  }
}

}  // namespace shell
