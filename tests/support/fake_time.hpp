#pragma once
// A hand-driven clock and timer queue: time moves only when a test advances it,
// and timers fire in order at their due times as it passes them.
#include <cstdint>
#include <functional>
#include <map>

#include "schedule/clock.hpp"
#include "toolkit/timers.hpp"

namespace testing_support {

class FakeTime final : public schedule::Clock, public tk::Timers {
 public:
  FakeTime();
  // Sets the time of day on the current day (2026-03-02, a Monday, unless advanced past midnight).
  void set(int hour, int minute, int second = 0, int microsecond = 0);
  // Moves time forward, firing every timer that falls due on the way.
  void advance_ms(std::int64_t ms);
  // Fires timers due now without moving time.
  void run_due();
  size_t pending() const { return queue_.size(); }
  // Number of pending timers whose delay when armed was exactly ms.
  size_t pending_with_delay(int ms) const;

  schedule::LocalTime now() const override;
  Id after(int ms, std::function<void()> fn) override;
  void cancel(Id id) override;

 private:
  struct Entry {
    Id id;
    int delay;
    std::function<void()> fn;
  };
  std::int64_t now_us_;  // microseconds since the Unix epoch, in UTC standing for local time
  Id next_id_ = 0;
  std::multimap<std::int64_t, Entry> queue_;
};

}  // namespace testing_support
