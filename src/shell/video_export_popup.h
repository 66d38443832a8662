#pragma once
// 导出视频: the chart card's more-menu entry. The user picks a size, a frame rate and where the
// file goes; while it renders the window keeps running: each window frame takes the next frames'
// snapshots for a few milliseconds, drawing threads and the encoder's thread do the rest, and a
// bar shows the progress with the time left. Cancelling leaves no file.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "shell/popup.h"
#include "shell/shell_app.h"

namespace video {
class VideoRender;
}

namespace shell {

struct VideoSize {
  const char* caption;
  int width, height;
};
inline constexpr VideoSize kVideoSizes[] = {
    {"854x480", 854, 480}, {"1280x720", 1280, 720}, {"1920x1080", 1920, 1080}};
inline constexpr int kVideoRates[] = {30, 60};

// Where the video goes: an empty entry means the storage root, a folder gets <chart>.mp4 inside
// it, a name without an extension gets ".mp4"; relative paths live under the storage root.
std::string video_target(const std::string& storage_root, const std::string& entered,
                         const std::string& chart_name);

class VideoExportPopUp : public PopUp {
 public:
  enum class Stage { Choose, Running, Finishing, Done, Failed };

  explicit VideoExportPopUp(ShellApp* app);
  ~VideoExportPopUp() override;

  // Opens the choices for a chart folder.
  void open_for(const std::string& chart_folder);
  void start();            // 开始导出
  void cancel() override;  // Esc, 取消 and 取消导出
  void ok() override {}
  void draw_body(float width) override;
  // One window frame's share of the work (also called by draw_body).
  void pump();

  Stage stage() const { return stage_; }
  const std::string& target() const { return target_; }
  const std::string& error() const { return error_; }
  double fraction() const { return fraction_; }

  int size_choice = 2;  // 1920x1080
  int rate_choice = 1;  // 60 fps
  SelectFileButton path;

 private:
  void end_job();

  ShellApp* app_;
  std::string chart_folder_;
  std::string target_;
  std::string error_;
  Stage stage_ = Stage::Choose;
  std::unique_ptr<video::VideoRender> job_;
  std::thread finisher_;
  std::atomic<bool> finished_{false};
  bool finish_ok_ = false;
  std::string finish_error_;
  double fraction_ = 0, remaining_ = 0;
  std::int64_t drawn_ = 0, total_ = 0;
};

}  // namespace shell
