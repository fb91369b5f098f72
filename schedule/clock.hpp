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

// The local time in a broken-down calendar time plus microseconds.
LocalTime local_time_from(const std::tm& tm, int microsecond);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() const = 0;
};

// The system's local time.
class SystemClock final : public Clock {
 public:
  LocalTime now() const override;
};

}  // namespace schedule
