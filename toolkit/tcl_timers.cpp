#include "toolkit/tcl_timers.hpp"

#include <tcl.h>

#include <ctime>
#include <vector>

namespace tk {
namespace {

// A queued "timers are due" event; Tcl frees it after it is serviced.
struct DueEvent {
  Tcl_Event header;
  TclTimers* owner;
};

}  // namespace

TclTimers::TclTimers(Interp& interp) : interp_(interp) {
  Tcl_CreateEventSource(&TclTimers::setup, &TclTimers::check, this);
}

TclTimers::~TclTimers() {
  Tcl_DeleteEventSource(&TclTimers::setup, &TclTimers::check, this);
  Tcl_DeleteEvents(&TclTimers::is_ours, this);
}

TclTimers::Deadline TclTimers::now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Deadline>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

Timers::Id TclTimers::after(int ms, std::function<void()> fn) {
  Id id = ++next_id_;
  Deadline due = now() + static_cast<Deadline>(ms < 0 ? 0 : ms) * 1000;
  by_deadline_.emplace(due, id);
  by_id_.emplace(id, std::make_pair(due, std::move(fn)));
  return id;
}

void TclTimers::cancel(Id id) {
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  auto range = by_deadline_.equal_range(it->second.first);
  for (auto d = range.first; d != range.second; ++d) {
    if (d->second == id) {
      by_deadline_.erase(d);
      break;
    }
  }
  by_id_.erase(it);
}

void TclTimers::setup(void* data, int flags) {
  auto* self = static_cast<TclTimers*>(data);
  if (!(flags & TCL_TIMER_EVENTS) || self->by_deadline_.empty()) return;
  Deadline wait = self->by_deadline_.begin()->first - now();
  if (wait < 0) wait = 0;
  Tcl_Time block{static_cast<long>(wait / 1000000), static_cast<long>(wait % 1000000)};
  Tcl_SetMaxBlockTime(&block);
}

void TclTimers::check(void* data, int flags) {
  auto* self = static_cast<TclTimers*>(data);
  if (!(flags & TCL_TIMER_EVENTS) || self->event_queued_ || self->by_deadline_.empty()) return;
  if (self->by_deadline_.begin()->first > now()) return;
  auto* event = reinterpret_cast<DueEvent*>(Tcl_Alloc(sizeof(DueEvent)));
  event->header.proc = &TclTimers::service;
  event->header.nextPtr = nullptr;
  event->owner = self;
  self->event_queued_ = true;
  Tcl_QueueEvent(&event->header, TCL_QUEUE_TAIL);
}

int TclTimers::service(Tcl_Event* event, int flags) {
  if (!(flags & TCL_TIMER_EVENTS)) return 0;  // not now: stays queued
  TclTimers* self = reinterpret_cast<DueEvent*>(event)->owner;
  self->event_queued_ = false;
  self->run_due();
  return 1;
}

int TclTimers::is_ours(Tcl_Event* event, void* data) {
  return event->proc == &TclTimers::service && reinterpret_cast<DueEvent*>(event)->owner == data;
}

void TclTimers::run_due() {
  // Timers armed by these handlers wait for a later round, even when already due.
  const Deadline at = now();
  std::vector<Id> due;
  for (auto it = by_deadline_.begin(); it != by_deadline_.end() && it->first <= at; ++it) {
    due.push_back(it->second);
  }
  for (Id id : due) {
    auto it = by_id_.find(id);
    if (it == by_id_.end()) continue;  // cancelled by an earlier handler
    std::function<void()> fn = std::move(it->second.second);
    cancel(id);
    try {
      fn();
    } catch (const std::exception& e) {
      interp_.report_background_error(e.what());
    } catch (...) {
      interp_.report_background_error("unknown error in a timer");
    }
  }
}

}  // namespace tk
