#pragma once
// One running Tolvane per installation: an exclusive lock on the executable's folder.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "toolkit/dialogs.hpp"

namespace console {

class InstanceLock {
 public:
  // Takes the lock on the folder without waiting. Nothing when another process holds it.
  // When it cannot be had for another reason (the folder cannot be opened, its file system
  // has no locks), a lock that holds nothing and says why, so that Tolvane still runs.
  static std::optional<InstanceLock> acquire(const std::filesystem::path& folder);

  bool held() const { return fd_ >= 0; }
  // Why nothing is held, with the system's reason; empty while the lock is held.
  const std::string& problem() const { return problem_; }

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // The kernel drops the lock when the descriptor closes, and so when the process dies.
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd, std::string problem = {}) : fd_(fd), problem_(std::move(problem)) {}
  int fd_ = -1;
  std::string problem_;
};

// The line that tells, on standard output, that this copy runs unguarded.
std::string unguarded_notice(const InstanceLock& lock);

// Tells the operator why this start ends: the copy in that folder already runs.
void show_already_running(tk::Dialogs& dialogs, const std::filesystem::path& folder);

}  // namespace console
