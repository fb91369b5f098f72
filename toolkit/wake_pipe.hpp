#pragma once
// A self-pipe that wakes Tcl's event loop. A byte written to its write end, from
// a signal handler or another thread, makes the read end readable; the loop's
// file handler drains it and calls the owner's handler on the loop's thread.
#include "toolkit/interp.hpp"

namespace tk {

class WakePipe {
 public:
  using Handler = void (*)(void* data);
  // Makes the pipe (non-blocking, close-on-exec) and watches its read end. Throws
  // TclError "Cannot make a pipe for <purpose>: <reason>" when it cannot be made.
  WakePipe(const char* purpose, Handler on_wake, void* data);
  // Stops watching and closes both ends; a wake() after this must not come.
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  int write_fd() const { return write_fd_; }
  // Writes one byte to write_fd; safe in a signal handler, never blocks: when the
  // pipe is full a wake-up is already pending. Keeps errno.
  static void wake(int write_fd);

 private:
  static void on_readable(void* data, int mask);

  Handler on_wake_;
  void* data_;
  int read_fd_ = -1;
  int write_fd_ = -1;
};

}  // namespace tk
