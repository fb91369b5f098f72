#pragma once
// Timers of Tcl's event loop (Tcl_CreateTimerHandler).
#include <map>
#include <memory>

#include "toolkit/interp.hpp"
#include "toolkit/timers.hpp"

namespace tk {

class TclTimers final : public Timers {
 public:
  explicit TclTimers(Interp& interp);
  // Cancels whatever is still pending: Tcl's timers outlive any one interpreter.
  ~TclTimers() override;
  Id after(int ms, std::function<void()> fn) override;
  void cancel(Id id) override;
  size_t pending() const { return pending_.size(); }

 private:
  struct Pending;
  static void fire(void* data);
  Interp& interp_;
  Id next_id_ = 0;
  std::map<Id, std::unique_ptr<Pending>> pending_;
};

}  // namespace tk
