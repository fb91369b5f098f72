#pragma once
// The timers one owner has armed, all cancelled when the owner goes, so no
// timer ever calls into an object that no longer exists.
#include <functional>
#include <memory>
#include <set>

#include "toolkit/timers.hpp"

namespace tk {

class TimerGroup {
 public:
  explicit TimerGroup(Timers& timers) : timers_(timers) {}
  ~TimerGroup() {
    for (Timers::Id id : live_) timers_.cancel(id);
  }
  TimerGroup(const TimerGroup&) = delete;
  TimerGroup& operator=(const TimerGroup&) = delete;

  Timers::Id after(int ms, std::function<void()> fn) {
    auto id = std::make_shared<Timers::Id>(0);
    *id = timers_.after(ms, [this, id, fn = std::move(fn)] {
      live_.erase(*id);
      fn();
    });
    live_.insert(*id);
    return *id;
  }
  void cancel(Timers::Id id) {
    live_.erase(id);
    timers_.cancel(id);
  }

 private:
  Timers& timers_;
  std::set<Timers::Id> live_;
};

}  // namespace tk
