/*
 * A fixed set of threads draws submitted snapshots in parallel and passes the pictures to the
 * encoder one after another by index. submit() queues a snapshot, run() draws it and parks the
 * picture in ready_, and whichever thread fills the gap pushes those that are due. m_ guards the
 * queue, the counter and the flags, push_m_ guards ready_ and next_push_, and the two are never
 * held together. open() comes before the first submit().
 */
#include "video/raster_pool.h"

#include "video/encoder.h"

namespace video {

RasterPool::RasterPool(EncodeWorker& encoder, int threads, int depth)
    : encoder_(encoder), thread_count_(std::max(1, threads)), depth_(std::max(1, depth)) {}

RasterPool::~RasterPool() { stop(); }

bool RasterPool::open(int width, int height, std::string* error) {
  for (int i = 0; i < thread_count_; ++i) {
    auto r = std::make_unique<Rasterizer>();
    if (!r->open(width, height, error)) return false;
    rasters_.push_back(std::move(r));
  }
  // Threads start only once rasters_ is complete, because run() reads it without a lock.
  for (int i = 0; i < thread_count_; ++i) threads_.emplace_back([this, i] { run(i); });
  return true;
}

std::unique_ptr<FrameSnapshot> RasterPool::take() {
  std::lock_guard lock(m_);
  if (spare_.empty()) return std::make_unique<FrameSnapshot>();
  auto f = std::move(spare_.back());
  spare_.pop_back();
  return f;
}

bool RasterPool::can_submit() const {
  std::lock_guard lock(m_);
  return in_flight_ < depth_ && !failed_ && !stop_;
}

bool RasterPool::submit(std::unique_ptr<FrameSnapshot> frame, bool wait) {
  std::unique_lock lock(m_);
  if (wait) cv_.wait(lock, [&] { return in_flight_ < depth_ || failed_ || stop_; });
  if (failed_ || stop_ || in_flight_ >= depth_) return false;
  ++in_flight_;
  todo_.push_back(std::move(frame));
  cv_.notify_all();
  return true;
}

void RasterPool::run(int slot) {
  Rasterizer& raster = *rasters_[size_t(slot)];
  for (;;) {
    std::unique_ptr<FrameSnapshot> f;
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [&] { return stop_ || !todo_.empty(); });
      if (stop_) return;
      f = std::move(todo_.front());
      todo_.pop_front();
    }
    raster.draw(*f);
    std::vector<std::uint8_t> picture = encoder_.take_buffer();
    raster.copy_to(picture.data());
    const std::int64_t index = f->index;
    bool ok = true;
    int handed = 0;
    {
      // In frame order: whoever holds the next one hands on every picture that is due.
      std::lock_guard push(push_m_);
      ready_.emplace(index, std::move(picture));
      // If frames 1 and 2 are ready first, they wait in ready_; the thread that brings frame 0
      // pushes 0, 1 and 2 and ends with handed at 3.
      for (auto it = ready_.find(next_push_); it != ready_.end(); it = ready_.find(next_push_)) {
        ok = encoder_.push_video(std::move(it->second), true) && ok;
        ready_.erase(it);
        ++next_push_;
        ++handed;
      }
    }
    std::lock_guard lock(m_);
    // Pictures parked in ready_ still count as in flight, so depth_ also bounds the memory they
    // take.
    in_flight_ -= handed;
    if (!ok) failed_ = true;
    spare_.push_back(std::move(f));
    cv_.notify_all();
  }
}

bool RasterPool::drain() {
  std::unique_lock lock(m_);
  cv_.wait(lock, [&] { return in_flight_ == 0 || failed_ || stop_; });
  return !failed_;
}

void RasterPool::stop() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
    cv_.notify_all();
  }
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

}  // namespace video
