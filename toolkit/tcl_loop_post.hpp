#pragma once
// LoopPost for Tcl's event loop: a self-pipe watched by a file handler, as the
// signal handling does. post() queues the closure and writes a byte; the loop,
// woken by the pipe, runs the queue one closure at a time, so a closure that
// waits in a nested loop (a message box) does not let later ones pass earlier.
#include <memory>

#include "toolkit/interp.hpp"
#include "toolkit/loop_post.hpp"
#include "toolkit/wake_pipe.hpp"

namespace tk {

class TclLoopPost final : public LoopPost {
 public:
  // Throws TclError when the pipe cannot be made.
  explicit TclLoopPost(Interp& interp);
  // Closures still queued are dropped; a later post() is ignored.
  ~TclLoopPost() override;
  TclLoopPost(const TclLoopPost&) = delete;
  TclLoopPost& operator=(const TclLoopPost&) = delete;

  void post(std::function<void()> fn) override;

  struct Queue;  // shared with posting threads that may outlive this object

 private:
  static void on_wake(void* data);

  Interp& interp_;
  std::shared_ptr<Queue> queue_;
  WakePipe pipe_;
};

}  // namespace tk
