#pragma once
// systemd-logind's inhibitor lock on sleep and idle, taken over the system bus.
#include <memory>
#include <string>

#include "system/sleep_inhibitor.hpp"
#include "toolkit/loop_post.hpp"
#include "toolkit/loop_reply.hpp"

namespace sys {

class LogindInhibitor final : public SleepInhibitor {
 public:
  // A request is given up after this long, so a hung bus holds its thread no longer.
  static constexpr int kTimeoutMs = 500;

  // Asks logind on a thread of its own; the answer comes back through loop, which must outlive this.
  explicit LogindInhibitor(tk::LoopPost& loop);
  // A lock taken later, after this is gone, is let go at once.
  ~LogindInhibitor() override;
  LogindInhibitor(const LogindInhibitor&) = delete;
  LogindInhibitor& operator=(const LogindInhibitor&) = delete;

  void hold() override;
  void release() override;
  bool held() const { return fd_ >= 0; }
  // A request is under way: logind has not answered yet.
  bool asking() const { return asking_; }
  // Why the last answer did not give the lock (no bus, no logind, a refusal); empty after success.
  const std::string& last_error() const { return error_; }

 private:
  struct Answer;
  void on_answer(Answer& answer);

  tk::LoopReplies replies_;  // what the asking thread answers through
  bool wanted_ = false;  // held from hold() to release()
  bool asking_ = false;
  int fd_ = -1;  // logind keeps the lock while this descriptor is open
  std::string error_;
};

}  // namespace sys
