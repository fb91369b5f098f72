#pragma once
// The clock's synchronisation as a test sets it. Each check is answered later,
// with the answer set when it was asked: through the timers given to
// deliver_through (a 0 ms timer), or on answer_all() while hold is set.
#include <deque>
#include <utility>

#include "system/clock_sync.hpp"
#include "toolkit/timers.hpp"

namespace testing_support {

class ScriptedClockSync final : public sys::ClockSyncCheck {
 public:
  void check(Done done) override;

  void deliver_through(tk::Timers& timers) { timers_ = &timers; }
  void answer_all();  // delivers every held answer, in order

  sys::ClockSync answer = sys::ClockSync::synchronised;
  bool hold = false;
  int checks = 0;
  size_t held() const { return held_.size(); }

 private:
  tk::Timers* timers_ = nullptr;
  std::deque<std::pair<sys::ClockSync, Done>> held_;
};

}  // namespace testing_support
