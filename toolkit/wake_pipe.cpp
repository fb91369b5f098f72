#include "toolkit/wake_pipe.hpp"

#include <fcntl.h>
#include <tcl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tk {

WakePipe::WakePipe(const char* purpose, Handler on_wake, void* data) : on_wake_(on_wake), data_(data) {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw TclError(std::string("Cannot make a pipe for ") + purpose + ": " + std::strerror(errno));
  }
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  Tcl_CreateFileHandler(read_fd_, TCL_READABLE, &WakePipe::on_readable, this);
}

WakePipe::~WakePipe() {
  Tcl_DeleteFileHandler(read_fd_);
  close(read_fd_);
  close(write_fd_);
}

void WakePipe::wake(int write_fd) {
  const int saved = errno;
  const char byte = 1;
  ssize_t ignored = write(write_fd, &byte, 1);
  (void)ignored;
  errno = saved;
}

// Drains every pending byte (one wake-up serves all), then calls the handler
// last: it may destroy this pipe's owner, and the pipe with it.
void WakePipe::on_readable(void* data, int) {
  auto* self = static_cast<WakePipe*>(data);
  char buffer[256];
  while (read(self->read_fd_, buffer, sizeof buffer) > 0) {
  }
  self->on_wake_(self->data_);
}

}  // namespace tk
