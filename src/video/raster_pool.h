#pragma once
// Threads that draw frame snapshots and hand the pictures to the encoder in frame order.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "video/frame_render.h"

namespace video {

class EncodeWorker;

class RasterPool {
 public:
  // At most `depth` frames between submit and the encoder's queue.
  RasterPool(EncodeWorker& encoder, int threads, int depth);
  ~RasterPool();  // stops the threads; frames not yet handed on are dropped
  RasterPool(const RasterPool&) = delete;
  RasterPool& operator=(const RasterPool&) = delete;

  bool open(int width, int height, std::string* error);
  // A snapshot to fill (recycled).
  std::unique_ptr<FrameSnapshot> take();
  bool can_submit() const;
  // Frames must come with indices 0, 1, 2, ... False when full (without wait) or failed.
  bool submit(std::unique_ptr<FrameSnapshot> frame, bool wait);
  // Waits until every submitted frame is in the encoder's queue.
  bool drain();
  void stop();
  int threads() const { return int(threads_.size()); }

 private:
  void run(int slot);

  EncodeWorker& encoder_;
  int thread_count_, depth_;
  std::vector<std::unique_ptr<Rasterizer>> rasters_;
  std::vector<std::thread> threads_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::unique_ptr<FrameSnapshot>> todo_;
  std::vector<std::unique_ptr<FrameSnapshot>> spare_;
  int in_flight_ = 0;
  bool stop_ = false, failed_ = false;
  // Pictures drawn ahead of their turn, and the next index the encoder takes.
  std::mutex push_m_;
  std::map<std::int64_t, std::vector<std::uint8_t>> ready_;
  std::int64_t next_push_ = 0;
};

}  // namespace video
