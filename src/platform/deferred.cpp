#include "platform/deferred.h"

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

}  // namespace platform
