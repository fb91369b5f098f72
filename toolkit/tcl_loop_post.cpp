#include "toolkit/tcl_loop_post.hpp"

#include <fcntl.h>
#include <tcl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>

namespace tk {

struct TclLoopPost::Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> items;
  int write_fd = -1;  // -1 once the loop side has gone
};

TclLoopPost::TclLoopPost(Interp& interp) : interp_(interp), queue_(std::make_shared<Queue>()) {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw TclError(std::string("Cannot make a pipe for the event loop: ") + std::strerror(errno));
  }
  read_fd_ = fds[0];
  queue_->write_fd = fds[1];
  Tcl_CreateFileHandler(read_fd_, TCL_READABLE, &TclLoopPost::on_readable, this);
}

TclLoopPost::~TclLoopPost() {
  Tcl_DeleteFileHandler(read_fd_);
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    close(queue_->write_fd);
    queue_->write_fd = -1;
    dropped.swap(queue_->items);
  }
  close(read_fd_);
}

// Queues fn and wakes the loop. The pipe is non-blocking: when it is full, a
// wake-up is already pending and the loop will find fn with the rest.
void TclLoopPost::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(queue_->mutex);
  if (queue_->write_fd < 0) return;
  queue_->items.push_back(std::move(fn));
  const char byte = 1;
  ssize_t ignored = write(queue_->write_fd, &byte, 1);
  (void)ignored;
}

// Drains the pipe, then runs queued closures one at a time until none is left.
// An exception from a closure is reported, never thrown into Tcl.
void TclLoopPost::on_readable(void* data, int) {
  auto* self = static_cast<TclLoopPost*>(data);
  std::shared_ptr<Queue> queue = self->queue_;
  char buffer[256];
  while (read(self->read_fd_, buffer, sizeof buffer) > 0) {
  }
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
