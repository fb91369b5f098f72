#include "toolkit/process_signals.hpp"

#include <fcntl.h>
#include <tcl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tk {
namespace {

// The write end of the pipe, for the handler; -1 while no instance exists.
volatile sig_atomic_t g_write_fd = -1;

}  // namespace

// A signal handler may do almost nothing safely: it writes one byte, and the
// event loop, woken by the pipe becoming readable, does the rest.
void ProcessSignals::on_signal(int) {
  int saved = errno;
  int fd = g_write_fd;
  if (fd >= 0) {
    const char byte = 1;
    // The pipe is non-blocking; when it is full a wake-up is already pending.
    ssize_t ignored = write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

void ProcessSignals::on_readable(void* data, int) {
  auto* self = static_cast<ProcessSignals*>(data);
  char buffer[64];
  while (read(self->read_fd_, buffer, sizeof buffer) > 0) {
  }
  if (!self->interp_.main_window_exists()) return;
  try {
    self->interp_.call({"destroy", "."});
  } catch (const std::exception& e) {
    self->interp_.report_background_error(e.what());
  }
}

ProcessSignals::ProcessSignals(Interp& interp) : interp_(interp) {
  if (g_write_fd >= 0) throw TclError("signal handling is already installed");
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw TclError(std::string("Cannot make a pipe for signals: ") + std::strerror(errno));
  }
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  g_write_fd = write_fd_;
  Tcl_CreateFileHandler(read_fd_, TCL_READABLE, &ProcessSignals::on_readable, this);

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
  Tcl_DeleteFileHandler(read_fd_);
  close(read_fd_);
  close(write_fd_);
}

}  // namespace tk
