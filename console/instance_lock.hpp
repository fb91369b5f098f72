#pragma once
// One running Tolvane per installation: an exclusive lock on the executable's folder.
#include <filesystem>
#include <optional>

#include "toolkit/dialogs.hpp"

namespace console {

class InstanceLock {
 public:
  // Takes the lock on the folder without waiting. Nothing when another process holds it;
  // when the folder cannot be opened at all, a lock that holds nothing, so Tolvane still runs.
  static std::optional<InstanceLock> acquire(const std::filesystem::path& folder);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // The kernel drops the lock when the descriptor closes, and so when the process dies.
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Tells the operator why this start ends: the copy in that folder already runs.
void show_already_running(tk::Dialogs& dialogs, const std::filesystem::path& folder);

}  // namespace console
