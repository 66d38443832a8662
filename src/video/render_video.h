#pragma once
// A chart played into a video: the play screen run on its own mixer exactly as render-audio runs
// it, one video frame of samples at a time; between blocks the view's frame is taken at that
// frame's exact chart time. Threads of a pool draw the frames (software rendering is most of the
// cost), and the encoder's thread takes them in order with their sound. The caller drives the
// model and the snapshots (the font atlas lives on the main thread): the command line in one
// loop, the app a slice per window frame.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace play {
class ChartRun;
}

namespace video {

class EncodeWorker;
class RasterPool;
class SnapshotTaker;

struct VideoOptions {
  std::string chart_dir;
  std::string out;  // the .mp4
  int width = 1920, height = 1080;
  int fps = 60;
  double from = 0;  // chart seconds
  double to = -1;   // below 0: the end of the song
  int crf = 20;
  std::string preset = "veryfast";
  bool song = true;  // false: the hit sounds alone
};

struct VideoProgress {
  std::int64_t drawn = 0, encoded = 0, total = 0;  // frames
  double elapsed = 0;                              // wall seconds since open
  double remaining = 0;  // wall seconds still to go, estimated (0 until a frame is encoded)
  double fraction() const { return total > 0 ? double(encoded) / double(total) : 0; }
};

class VideoRender {
 public:
  VideoRender();
  ~VideoRender();  // unfinished: cancelled, no file left
  VideoRender(const VideoRender&) = delete;
  VideoRender& operator=(const VideoRender&) = delete;

  // Reads the chart, opens the file (as a temporary beside it) and the encoders. False with one
  // Chinese *error: the chart does not load, the folder cannot be written, the encoder refuses
  // the size or rate; nothing is left on disk then. Needs the current ImGui context's atlas.
  bool open(const VideoOptions& options, std::string* error);

  // Takes frames and hands them on until `budget` wall seconds have passed (at least one frame
  // when there is room). With wait a full pipeline is waited for; without, it ends the slice (the
  // window keeps its frame rate). False once the encoder failed.
  bool step(double budget_seconds, bool wait);
  bool all_drawn() const { return next_ >= total_; }
  // Draws what is left, waits for the encoder, then renames the file into place.
  bool finish(std::string* error);
  // Once all_drawn: the waiting and the renaming alone, which any thread may do (the app does it
  // off the window's thread: the encoder's last frames and the index take a moment).
  bool complete(std::string* error);
  void cancel();

  VideoProgress progress() const;
  // Why the encoder stopped, once it failed.
  std::string error() const;
  const VideoOptions& options() const { return o_; }
  // The span in chart seconds and the H.264 encoder used, once open.
  double from() const { return from_; }
  double to() const { return to_; }
  std::int64_t total_frames() const { return total_; }
  const std::string& encoder_name() const { return encoder_name_; }

 private:
  void draw_frame();

  VideoOptions o_;
  std::unique_ptr<play::ChartRun> run_;
  std::unique_ptr<SnapshotTaker> snapshots_;
  std::unique_ptr<EncodeWorker> encoder_;
  std::unique_ptr<RasterPool> pool_;
  std::int64_t total_ = 0;
  std::int64_t next_ = 0;        // the frame to draw next
  std::int64_t audio_done_ = 0;  // output samples mixed
  std::chrono::steady_clock::time_point started_;
  std::atomic<bool> finished_{false};
  double from_ = 0, to_ = 0;
  std::string encoder_name_;
};

}  // namespace video
