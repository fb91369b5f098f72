/*
 * Puts a non-blocking exclusive flock on the folder's own descriptor and hands that descriptor to
 * an object which closes it once, so that a caller gets no value, an object holding the lock, or
 * one holding -1 and a reason.
 */
#include "console/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace console {

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path& folder) {
  // Read-only and close-on-exec: the lock is on the folder itself, so no file is stored,
  // and no program Tolvane might start inherits it.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return InstanceLock(-1, "Cannot open " + folder.string() + " to lock it: " + std::strerror(errno));
  }
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Copied before close(), which may overwrite errno.
    const int err = errno;
    if (err == EINTR) continue;
    close(fd);
    if (err == EWOULDBLOCK) return std::nullopt;
    return InstanceLock(-1, "Cannot lock " + folder.string() + ": " + std::strerror(err));
  }
  return InstanceLock(fd);
}

std::string unguarded_notice(const InstanceLock& lock) {
  return "Instance lock error: " + lock.problem() +
         "; a second Tolvane started from this folder would not be stopped";
}

// The source is left with -1, so its destructor does not close the descriptor and drop the lock.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), problem_(std::move(other.problem_)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  // Moving an object onto itself would otherwise close its descriptor and keep the dead number.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    problem_ = std::move(other.problem_);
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
