/*
 * Other threads append closures to a queue guarded by a mutex, and the thread that calls
 * run_until() or run_pending() takes them off and runs them in posting order.
 */
#include "support/manual_loop.hpp"

namespace testing_support {

void ManualLoop::post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  posted_.notify_all();
}

size_t ManualLoop::queued() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

void ManualLoop::run_pending() {
  while (true) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the mutex released, so the closure may itself post(); this loop then runs that one
    // too.
    fn();
  }
}

bool ManualLoop::run_until(const std::function<bool()>& condition,
                           std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (true) {
    run_pending();
    if (condition()) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    // False means the deadline passed with the queue empty; one last drain and check settle the
    // result.
    if (!posted_.wait_until(lock, until, [this] { return !queue_.empty(); })) {
      lock.unlock();
      run_pending();
      return condition();
    }
  }
}

}  // namespace testing_support
