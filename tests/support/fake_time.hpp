#pragma once
// A hand-driven clock and timer queue: time moves only when a test advances it,
// and timers fire in order at their due times as it passes them. Timers count
// on their own timeline, like the monotonic clock: stepping the wall clock
// moves what now() reads but not when a pending timer fires.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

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
  // Sets the wall clock forward (or back, when negative) without moving timers,
  // as an operator or time synchronisation does.
  void step_wall_clock_ms(std::int64_t ms) { wall_offset_us_ += ms * 1000; }
  // Moves time forward without firing any timer, as a program held (busy, or stopped by the
  // system) finds it when it runs again; the next advance fires what fell due.
  void hold_ms(std::int64_t ms) { now_us_ += ms * 1000; }
  // Fires timers due now without moving time.
  void run_due();
  size_t pending() const { return queue_.size(); }
  // Number of pending timers whose delay when armed was exactly ms.
  size_t pending_with_delay(int ms) const;
  // The wall-clock times at which pending timers armed with a delay in
  // [min_ms, max_ms] fall due, soonest first (at the wall clock's present setting).
  std::vector<schedule::LocalTime> pending_due(int min_ms, int max_ms) const;

  schedule::LocalTime now() const override;
  std::int64_t steady_ms() const override { return now_us_ / 1000; }
  Id after(int ms, std::function<void()> fn) override;
  void cancel(Id id) override;

 private:
  struct Entry {
    Id id;
    int delay;
    std::function<void()> fn;
  };
  static schedule::LocalTime local_at(std::int64_t wall_us);
  std::int64_t now_us_;             // the timers' timeline, in microseconds
  std::int64_t wall_offset_us_ = 0; // wall clock minus timeline: microseconds since the
                                    // Unix epoch, in UTC standing for local time
  Id next_id_ = 0;
  std::multimap<std::int64_t, Entry> queue_;
};

}  // namespace testing_support
