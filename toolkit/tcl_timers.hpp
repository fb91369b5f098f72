#pragma once
// One-shot timers in Tcl's event loop, measured on the monotonic clock.
//
// Tcl 8.6's own timers are measured on the wall clock: when the system clock
// is set back, a pending timer waits until the clock catches up, so an hour's
// correction would freeze the clock display and silence every bell for an
// hour. These timers are a Tcl event source instead: the loop is told how long
// it may sleep (a relative wait) and due timers are run as events.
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
  void run_due();

  Interp& interp_;
  Id next_id_ = 0;
  bool event_queued_ = false;
  std::multimap<Deadline, Id> by_deadline_;
  std::map<Id, std::pair<Deadline, std::function<void()>>> by_id_;
};

}  // namespace tk
