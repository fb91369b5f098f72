/*
 * Reads the system's wall clock into LocalTime's plain fields and does the small arithmetic on
 * them: formatting, the delay to the next tick and the step to the next minute. Both now() and
 * start_of_next_minute pass through local_time_from, which turns the C library's offsets into
 * calendar numbers. steady_ms reads a separate clock that setting the time does not move.
 */
#include "schedule/clock.hpp"

#include <chrono>

#include <sys/time.h>

#include <cstdio>
#include <ctime>

namespace schedule {

std::int64_t LocalTime::micros_of_day() const {
  // The LL factors keep the sum in 64 bits: 07:30:15 is 27,015 seconds, or 27,015,000,000
  // microseconds, too large for a 32-bit int.
  return ((hour * 60LL + minute) * 60LL + second) * 1000000LL + microsecond;
}

std::string LocalTime::hh_mm_ss() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour, minute, second);
  return buf;
}

std::string LocalTime::hh_mm() const {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", hour, minute);
  return buf;
}

std::string LocalTime::long_date() const {
  static const char* const days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
  static const char* const months[] = {"January", "February", "March",     "April",
                                       "May",     "June",     "July",      "August",
                                       "September", "October", "November", "December"};
  // A weekday or month out of range gives an empty name instead of reading past the table.
  const char* d = (weekday >= 0 && weekday < 7) ? days[weekday] : "";
  const char* m = (month >= 1 && month <= 12) ? months[month - 1] : "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %s %02d, %04d", d, m, day, year);
  return buf;
}

int ms_to_next_tick(const LocalTime& now, int period_ms) {
  const int period_us = period_ms * 1000;
  const int to_boundary_us = period_us - now.microsecond % period_us;  // 1..period_us
  // Rounds up to whole milliseconds so the tick never falls short of the boundary. With a period
  // of 500 and microsecond 620,000, 380,000 remain, giving 380 + 5 = 385 ms; exactly on a
  // boundary, the wait is a full period plus 5.
  return (to_boundary_us + 999) / 1000 + kTickAfterSecondMs;
}

LocalTime local_time_from(const std::tm& tm, int microsecond) {
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.weekday = tm.tm_wday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second reads as :59
  t.microsecond = microsecond;
  return t;
}

LocalTime start_of_next_minute(const LocalTime& t) {
  // Calendar arithmetic only: the fields are counted as if in UTC, so no zone rule applies.
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  // May be 60; timegm carries it over, so 23:59 on 31 December becomes 00:00 on 1 January, and
  // gmtime_r fills in the new weekday.
  tm.tm_min = t.minute + 1;
  const time_t next = timegm(&tm);
  std::tm out{};
  gmtime_r(&next, &out);
  return local_time_from(out, 0);
}

LocalTime SystemClock::now() const {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm tm{};
  // Seconds and microseconds come from one reading, so the fraction belongs to the second shown.
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &tm);
  return local_time_from(tm, static_cast<int>(tv.tv_usec));
}

std::int64_t SystemClock::steady_ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace schedule
