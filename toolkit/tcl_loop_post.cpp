#include "toolkit/tcl_loop_post.hpp"

#include <deque>
#include <mutex>

namespace tk {

struct TclLoopPost::Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> items;
  int write_fd = -1;  // -1 once the loop side has gone
};

TclLoopPost::TclLoopPost(Interp& interp)
    : interp_(interp),
      queue_(std::make_shared<Queue>()),
      pipe_("the event loop", &TclLoopPost::on_wake, this) {
  queue_->write_fd = pipe_.write_fd();
}

// Posting threads are told the loop side has gone before the pipe is closed
// (after this body, with the members).
TclLoopPost::~TclLoopPost() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    queue_->write_fd = -1;
    dropped.swap(queue_->items);
  }
}

// Queues fn and wakes the loop. The pipe is non-blocking: when it is full, a
// wake-up is already pending and the loop will find fn with the rest.
void TclLoopPost::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(queue_->mutex);
  if (queue_->write_fd < 0) return;
  queue_->items.push_back(std::move(fn));
  WakePipe::wake(queue_->write_fd);
}

// Runs queued closures one at a time until none is left (the pipe has been
// drained). An exception from a closure is reported, never thrown into Tcl.
void TclLoopPost::on_wake(void* data) {
  auto* self = static_cast<TclLoopPost*>(data);
  std::shared_ptr<Queue> queue = self->queue_;
  while (true) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lock(queue->mutex);
      if (queue->write_fd < 0 || queue->items.empty()) return;
      fn = std::move(queue->items.front());
      queue->items.pop_front();
    }
    std::string error;
    try {
      fn();
    } catch (const std::exception& e) {
      error = e.what();
    }
    // Should a closure have destroyed this object (in a nested loop), the
    // shared queue says so, and self is not touched again.
    {
      std::lock_guard<std::mutex> lock(queue->mutex);
      if (queue->write_fd < 0) return;
    }
    if (!error.empty()) self->interp_.report_background_error(error);
  }
}

}  // namespace tk
