#include "toolkit/tcl_timers.hpp"

#include <sys/timerfd.h>
#include <tcl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

namespace tk {
namespace {

// How long after a deadline the notifier's sleep ends by itself if the timerfd
// has not woken it first. Short, so that where a timerfd's deadline is not kept
// timers are barely late: under libfaketime (whole-program tests) the monotonic
// clock read here is moved to the faked date while the kernel's timerfd keeps the
// real one, so the timerfd never fires and this sleep is what runs the timers.
constexpr std::int64_t kBackstopUs = 2000;

// How soon after now a timer may fall due and still run in this round.
constexpr std::int64_t kCoalesceUs = 1000;

// A queued "timers are due" event; Tcl frees it after it is serviced.
struct DueEvent {
  Tcl_Event header;
  TclTimers* owner;
};

}  // namespace

TclTimers::TclTimers(Interp& interp) : interp_(interp) {
  wake_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (wake_fd_ < 0) {
    throw std::runtime_error(std::string("cannot create a monotonic timer: ") + std::strerror(errno));
  }
  Tcl_CreateFileHandler(wake_fd_, TCL_READABLE, &TclTimers::wake, this);
  Tcl_CreateEventSource(&TclTimers::setup, &TclTimers::check, this);
}

TclTimers::~TclTimers() {
  Tcl_DeleteEventSource(&TclTimers::setup, &TclTimers::check, this);
  Tcl_DeleteEvents(&TclTimers::is_ours, this);
  Tcl_DeleteFileHandler(wake_fd_);
  close(wake_fd_);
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
  if (self->by_deadline_.empty()) {
    self->arm(0);
    return;
  }
  if (!(flags & TCL_TIMER_EVENTS)) return;
  const Deadline earliest = self->by_deadline_.begin()->first;
  const Deadline wait = earliest - now();
  if (wait <= 0) {
    // Already due: the loop only polls.
    Tcl_Time block{0, 0};
    Tcl_SetMaxBlockTime(&block);
    return;
  }
  // The timerfd wakes the loop at the deadline. The notifier's own sleep is
  // given a limit a little after it, as a second line: a wall-clock step can
  // stretch that sleep, but never beyond the timerfd, and when the timerfd
  // cannot be set it is all there is.
  const Deadline backstop = self->arm(earliest) ? wait + kBackstopUs : wait;
  Tcl_Time block{static_cast<long>(backstop / 1000000), static_cast<long>(backstop % 1000000)};
  Tcl_SetMaxBlockTime(&block);
}

void TclTimers::check(void* data, int flags) {
  auto* self = static_cast<TclTimers*>(data);
  const Deadline at = now();
  self->drain_if_expired(at);
  if (!(flags & TCL_TIMER_EVENTS) || self->event_queued_ || self->by_deadline_.empty()) return;
  if (self->by_deadline_.begin()->first > at) return;
  auto* event = reinterpret_cast<DueEvent*>(Tcl_Alloc(sizeof(DueEvent)));
  event->header.proc = &TclTimers::service;
  event->header.nextPtr = nullptr;
  event->owner = self;
  self->event_queued_ = true;
  Tcl_QueueEvent(&event->header, TCL_QUEUE_TAIL);
}

void TclTimers::wake(void* data, int /*mask*/) {
  // Waking the loop was the whole job; check() has run by now and queued what is due.
  auto* self = static_cast<TclTimers*>(data);
  self->drain_if_expired(now());
}

bool TclTimers::arm(Deadline deadline) {
  if (deadline == armed_) return true;
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(deadline / 1000000);
  spec.it_value.tv_nsec = static_cast<long>(deadline % 1000000) * 1000;
  // A zero it_value disarms. Re-setting the timer also clears an expiry not yet read.
  if (timerfd_settime(wake_fd_, TFD_TIMER_ABSTIME, &spec, nullptr) != 0) return false;
  armed_ = deadline;
  return true;
}

void TclTimers::drain_if_expired(Deadline at) {
  if (armed_ == 0 || armed_ > at) return;
  std::uint64_t expirations = 0;
  while (read(wake_fd_, &expirations, sizeof expirations) < 0 && errno == EINTR) {
  }
  armed_ = 0;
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
  // Timers due within a moment of now run in this round too, a little early: one
  // wakeup serves them all (the clock tick and the highlight cycle meet on the
  // whole seconds).
  const Deadline at = now() + kCoalesceUs;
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
