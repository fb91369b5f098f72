#include "console/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace console {

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path& folder) {
  // Read-only and close-on-exec: the lock is on the folder itself, so no file is stored,
  // and no program Tolvane might start inherits it.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return InstanceLock(-1);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const bool taken = errno == EWOULDBLOCK;
    close(fd);
    if (taken) return std::nullopt;
    return InstanceLock(-1);  // a file system without locks: nothing to guard with
  }
  return InstanceLock(fd);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);
}

void show_already_running(tk::Dialogs& dialogs, const std::filesystem::path& folder) {
  dialogs.show_error("Already Running", "Tolvane is already running from " + folder.string() + ".");
}

}  // namespace console
