#pragma once
// Local wall-clock time, read through an interface so tests can set it.
#include <cstdint>
#include <ctime>
#include <string>

namespace schedule {

struct LocalTime {
  int year = 2026, month = 1, day = 1;  // month 1-12, day 1-31
  int weekday = 4;                      // 0 = Sunday
  int hour = 0, minute = 0, second = 0;
  int microsecond = 0;

  // Microseconds since local midnight.
  std::int64_t micros_of_day() const;
  std::string hh_mm_ss() const;  // "%H:%M:%S"
  std::string hh_mm() const;     // "%H:%M"
  std::string long_date() const; // "%A, %B %d, %Y" in English, whatever the locale
};

// How long from now until a few milliseconds after the wall clock's next whole
// second (or next multiple of period_ms, a divisor of 1000): the clock tick's
// delay, so each tick shows a new second and a bell's minute is seen within
// milliseconds of hh:mm:00. The highlight cycle keeps to the half seconds, so
// that it wakes the program together with the tick rather than on its own.
// The margin keeps a timer that fires a little early (the wall clock may run
// slightly faster than the timers' clock) from landing just before its boundary.
inline constexpr int kTickAfterSecondMs = 5;
int ms_to_next_tick(const LocalTime& now, int period_ms = 1000);

// The first moment of the minute after t's (the next day's 00:00 after 23:59).
LocalTime start_of_next_minute(const LocalTime& t);

// The local time in a broken-down calendar time plus microseconds.
LocalTime local_time_from(const std::tm& tm, int microsecond);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() const = 0;
  // Milliseconds on a clock that nobody sets (the monotonic clock), from any fixed start;
  // -1 where there is none. A jump of the wall clock moves now() and not this; a hold of
  // the program moves both alike.
  virtual std::int64_t steady_ms() const { return -1; }
};

// The system's local time.
class SystemClock final : public Clock {
 public:
  LocalTime now() const override;
  std::int64_t steady_ms() const override;
};

}  // namespace schedule
