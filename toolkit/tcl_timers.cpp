#include "toolkit/tcl_timers.hpp"

#include <tcl.h>

namespace tk {

struct TclTimers::Pending {
  TclTimers* owner;
  Id id;
  Tcl_TimerToken token;
  std::function<void()> fn;
};

TclTimers::TclTimers(Interp& interp) : interp_(interp) {}

TclTimers::~TclTimers() {
  for (auto& [id, p] : pending_) Tcl_DeleteTimerHandler(p->token);
}

Timers::Id TclTimers::after(int ms, std::function<void()> fn) {
  Id id = ++next_id_;
  auto p = std::make_unique<Pending>(Pending{this, id, nullptr, std::move(fn)});
  p->token = Tcl_CreateTimerHandler(ms, &TclTimers::fire, p.get());
  pending_.emplace(id, std::move(p));
  return id;
}

void TclTimers::cancel(Id id) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  Tcl_DeleteTimerHandler(it->second->token);
  pending_.erase(it);
}

void TclTimers::fire(void* data) {
  auto* raw = static_cast<Pending*>(data);
  TclTimers* self = raw->owner;
  auto it = self->pending_.find(raw->id);
  if (it == self->pending_.end()) return;
  std::unique_ptr<Pending> p = std::move(it->second);
  self->pending_.erase(it);
  try {
    p->fn();
  } catch (const std::exception& e) {
    self->interp_.report_background_error(e.what());
  } catch (...) {
    self->interp_.report_background_error("unknown error in a timer");
  }
}

}  // namespace tk
