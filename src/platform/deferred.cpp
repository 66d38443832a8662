/*
 * Holds callbacks under a mutex until run() takes the whole batch, and counts background work
 * through tokens so that settle() can wait for the count to reach zero before it runs what was
 * posted.
 */
#include "platform/deferred.h"

#include <thread>

namespace platform {

void DeferredQueue::post(std::function<void()> call) {
  if (!call) return;
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

void DeferredQueue::run() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // Swapped out so the calls run unlocked: one that posts would otherwise deadlock on the mutex.
    batch.swap(calls_);
  }
  for (auto& call : batch) call();
}

bool DeferredQueue::empty() const {
  std::lock_guard lock(mutex_);
  return calls_.empty();
}

void DeferredQueue::clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

DeferredQueue::WorkToken DeferredQueue::begin_work() {
  auto counter = work_;  // the token may outlive the queue
  ++*counter;
  return WorkToken(nullptr, [counter](void*) { --*counter; });
}

bool DeferredQueue::settle(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (*work_ > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  run();
  return *work_ == 0;
}

}  // namespace platform
