#include "core/frame_workers.h"

#include <algorithm>

namespace core {

FrameWorkers::FrameWorkers(int helpers) {
  for (int i = 0; i < helpers; ++i) threads_.emplace_back([this] { helper(); });
}

FrameWorkers::~FrameWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  threads_.clear();  // joins
}

int FrameWorkers::helpers_for_frames() {
  // Half the machine at most, and no more than five helpers: a frame is short, and waking
  // more threads than that costs more than it saves.
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, 6) - 1;
}

void FrameWorkers::helper() {
  std::uint32_t seen = 0;
  for (;;) {
    {
      // Sleeping is left to a condition variable: the standard library's atomic waits have lost
      // wake-ups in some versions, and a helper that never wakes would hang the destructor.
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
      if (stopping_) return;
      seen = round_;
    }
    take_pieces(seen);
  }
}

void FrameWorkers::take_pieces(std::uint32_t round) {
  std::uint64_t s = state_.load(std::memory_order_acquire);
  while (round_of(s) == round && next_of(s) < pieces_of(s)) {
    if (!state_.compare_exchange_weak(s, s + (1ull << 16), std::memory_order_acq_rel,
                                      std::memory_order_acquire))
      continue;
    // The caller waits for this piece, so what it set up for the round stays as it is.
    const std::size_t begin = next_of(s) * grain_;
    fn_(piece_, begin, std::min(count_, begin + grain_));
    done_.fetch_add(1, std::memory_order_release);
    s = state_.load(std::memory_order_acquire);
  }
}

void FrameWorkers::run_pieces(std::size_t count, std::size_t grain, PieceFn fn, void* piece) {
  if (count == 0) return;
  grain = std::max<std::size_t>(grain, 1);
  while ((count + grain - 1) / grain > 0xffff) grain *= 2;
  const std::size_t pieces = (count + grain - 1) / grain;
  if (threads_.empty() || pieces == 1) {
    fn(piece, 0, count);
    return;
  }
  fn_ = fn;
  piece_ = piece;
  count_ = count;
  grain_ = grain;
  done_.store(0, std::memory_order_relaxed);
  const std::uint32_t round = ++rounds_;
  state_.store((std::uint64_t{round} << 32) | pieces, std::memory_order_release);
  {
    std::lock_guard lock(mutex_);
    round_ = round;
  }
  wake_.notify_all();
  take_pieces(round);
  // What is left is on helpers, each a piece at most.
  for (int spins = 0; done_.load(std::memory_order_acquire) < pieces; ++spins)
    if (spins > 100) std::this_thread::yield();
}

}  // namespace core
