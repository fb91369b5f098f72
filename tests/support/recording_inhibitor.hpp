#pragma once
// A sleep lock that records when it was taken and let go. As logind's does, hold()
// only asks: the lock is taken when the answer comes, later, through the timers
// given to deliver_through (a 0 ms timer), or on answer() while hold_answers is
// set; a release() before the answer leaves it not taken.
#include "system/sleep_inhibitor.hpp"
#include "toolkit/timers.hpp"

namespace testing_support {

class RecordingInhibitor final : public sys::SleepInhibitor {
 public:
  void hold() override;
  void release() override;

  void deliver_through(tk::Timers& timers) { timers_ = &timers; }
  void answer();  // delivers the answer on its way, if any

  bool hold_answers = false;
  bool held = false;
  bool asking = false;  // asked, not answered yet
  int holds = 0;        // holds that took the lock
  int releases = 0;     // releases that let a held lock go

 private:
  tk::Timers* timers_ = nullptr;
  bool wanted_ = false;
};

}  // namespace testing_support
