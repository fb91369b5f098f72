#include "toolkit/process_signals.hpp"

#include <sched.h>

#include <atomic>

#include "platform/ending.hpp"

namespace tk {
namespace {

// The write end of the pipe, for the handler; -1 while no instance exists. The handler
// may run on any thread that does not block the signal (Tcl's notifier thread among
// them), so both are atomics, which a signal handler may use when they are lock-free.
std::atomic<int> g_write_fd{-1};
// Handlers between reading g_write_fd and their write: the pipe is not closed under them.
std::atomic<int> g_in_handler{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

// A signal handler may do almost nothing safely: it writes one byte, and the
// event loop, woken by the pipe becoming readable, does the rest.
void ProcessSignals::on_signal(int) {
  // A start still reading its files gives way at once.
  platform::note_ending_signal();
  ++g_in_handler;
  int fd = g_write_fd;
  if (fd >= 0) WakePipe::wake(fd);
  --g_in_handler;
}

void ProcessSignals::on_wake(void* data) {
  auto* self = static_cast<ProcessSignals*>(data);
  if (!self->interp_.main_window_exists()) return;
  try {
    self->interp_.call({"destroy", "."});
  } catch (const std::exception& e) {
    self->interp_.report_background_error(e.what());
  }
}

ProcessSignals::ProcessSignals(Interp& interp) : interp_(interp) {
  if (g_write_fd >= 0) throw TclError("signal handling is already installed");
  pipe_.emplace("signals", &ProcessSignals::on_wake, this);
  g_write_fd = pipe_->write_fd();

  struct sigaction action {};
  action.sa_handler = &ProcessSignals::on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], &action, &old_ending_[i]);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &old_xfsz_);
}

ProcessSignals::~ProcessSignals() {
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], &old_ending_[i], nullptr);
  }
  sigaction(SIGXFSZ, &old_xfsz_, nullptr);
  g_write_fd = -1;
  // A handler still running on another thread finishes its one write first.
  while (g_in_handler != 0) sched_yield();
  pipe_.reset();
}

}  // namespace tk
