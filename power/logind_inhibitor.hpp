#pragma once
// systemd-logind's inhibitor lock on sleep and idle, taken over the system bus.
#include <string>

#include "power/sleep_inhibitor.hpp"

namespace power {

class LogindInhibitor final : public SleepInhibitor {
 public:
  // Any one bus round trip is abandoned after this long, so a hung bus cannot hold the caller.
  static constexpr int kTimeoutMs = 500;

  LogindInhibitor() = default;
  ~LogindInhibitor() override;
  LogindInhibitor(const LogindInhibitor&) = delete;
  LogindInhibitor& operator=(const LogindInhibitor&) = delete;

  void hold() override;
  void release() override;
  bool held() const { return fd_ >= 0; }
  // Why the last hold did not take the lock (no bus, no logind, a refusal); empty after success.
  const std::string& last_error() const { return error_; }

 private:
  int fd_ = -1;  // logind keeps the lock while this descriptor is open
  std::string error_;
};

}  // namespace power
