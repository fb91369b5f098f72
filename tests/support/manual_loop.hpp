#pragma once
// A LoopPost whose closures the test runs itself, on its own thread: what
// reader and worker threads post waits until run_until() (or run_pending())
// takes it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "toolkit/loop_post.hpp"

namespace testing_support {

class ManualLoop final : public tk::LoopPost {
 public:
  void post(std::function<void()> fn) override;
  // Runs posted closures as they come until the condition holds or the
  // deadline passes; returns whether it holds.
  bool run_until(const std::function<bool()>& condition,
                 std::chrono::milliseconds deadline = std::chrono::seconds(20));
  // Runs what has been posted so far, without waiting.
  void run_pending();
  size_t queued() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace testing_support
