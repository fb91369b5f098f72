#pragma once
// One-shot timers in Tcl's event loop, measured on the monotonic clock.
//
// Tcl 8.6's own timers are measured on the wall clock: when the system clock
// is set back, a pending timer waits until the clock catches up, so an hour's
// correction would freeze the clock display and silence every bell for an
// hour. Keeping the deadlines on the monotonic clock is not enough: given a
// longest sleep, Tcl's threaded notifier turns it into a wall-clock deadline
// for pthread_cond_timedwait, and a clock set back while it waits holds it
// just the same. So a CLOCK_MONOTONIC timerfd, armed for the earliest
// deadline and watched as a Tcl file handler, wakes the loop; the sleep Tcl is
// given ends a little later, as a second line that a step can only stretch. Due
// timers are run as events of an event source.
#include <cstdint>
#include <functional>
#include <map>

#include "toolkit/interp.hpp"
#include "toolkit/timers.hpp"

struct Tcl_Event;

namespace tk {

class TclTimers final : public Timers {
 public:
  explicit TclTimers(Interp& interp);
  // Cancels whatever is still pending, queued events included.
  ~TclTimers() override;
  TclTimers(const TclTimers&) = delete;
  TclTimers& operator=(const TclTimers&) = delete;

  Id after(int ms, std::function<void()> fn) override;
  void cancel(Id id) override;
  size_t pending() const { return by_id_.size(); }

 private:
  using Deadline = std::int64_t;  // microseconds on the monotonic clock
  static Deadline now();
  static void setup(void* data, int flags);
  static void check(void* data, int flags);
  static int service(::Tcl_Event* event, int flags);
  static int is_ours(::Tcl_Event* event, void* data);
  static void wake(void* data, int mask);
  // Sets the timerfd for a deadline (0: disarmed), when it is not already set so.
  bool arm(Deadline deadline);
  // Clears the timerfd's expiry once its deadline has passed, so the notifier
  // does not keep reporting it.
  void drain_if_expired(Deadline at);
  void run_due();

  Interp& interp_;
  Id next_id_ = 0;
  bool event_queued_ = false;
  int wake_fd_ = -1;    // CLOCK_MONOTONIC timerfd
  Deadline armed_ = 0;  // what wake_fd_ is set for; 0: disarmed
  std::multimap<Deadline, Id> by_deadline_;
  std::map<Id, std::pair<Deadline, std::function<void()>>> by_id_;
};

}  // namespace tk
