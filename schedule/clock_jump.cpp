#include "schedule/clock_jump.hpp"

#include <algorithm>

#include "schedule/time_text.hpp"

namespace schedule {
namespace {

constexpr std::int64_t kDayMinutes = 24 * 60;
constexpr std::int64_t kMinuteMicros = 60LL * 1000000LL;

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The date of a day counted as above, with its weekday.
LocalTime civil_from_days(std::int64_t z) {
  LocalTime t;
  t.weekday = static_cast<int>(((z % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  return t;
}

// The latest civil minute before `before` that is minute_of_day of its day.
std::int64_t latest_before(std::int64_t before, std::int64_t minute_of_day) {
  const std::int64_t last = before - 1;
  const std::int64_t back = ((last - minute_of_day) % kDayMinutes + kDayMinutes) % kDayMinutes;
  return last - back;
}

}  // namespace

std::int64_t civil_minute(const LocalTime& t) {
  return days_from_civil(t.year, t.month, t.day) * kDayMinutes + t.hour * 60 + t.minute;
}

RingMinute ring_minute_at(std::int64_t minute) {
  const std::int64_t of_day = ((minute % kDayMinutes) + kDayMinutes) % kDayMinutes;
  LocalTime t = civil_from_days((minute - of_day) / kDayMinutes);
  t.hour = static_cast<int>(of_day / 60);
  t.minute = static_cast<int>(of_day % 60);
  return ring_minute_of(t);
}

ClockJump clock_jump(const Schedule& bells, const LocalTime& from, const LocalTime& to,
                     const std::optional<RingMinute>& last_ring, bool due_at_to) {
  ClockJump jump;
  const std::int64_t first = civil_minute(from);  // minutes after this one...
  const std::int64_t landed = civil_minute(to);   // ...and before this one were skipped
  if (landed - first < 2) return jump;
  std::vector<SkippedBell> skipped;
  for (const BellPtr& bell : bells) {
    const std::optional<std::int64_t> start = parse_time_text(bell->time());
    if (!start) continue;
    const std::int64_t minute = latest_before(landed, *start / kMinuteMicros);
    if (minute <= first) continue;
    if (last_ring && *last_ring == ring_minute_at(minute)) continue;  // it rang in its minute
    skipped.push_back({bell, minute});
  }
  // In the order their minutes came; of equal minutes, in list order.
  std::stable_sort(skipped.begin(), skipped.end(),
                   [](const SkippedBell& a, const SkippedBell& b) { return a.minute < b.minute; });
  if (skipped.empty()) return jump;
  // The latest minute's first bell in list order.
  auto latest = std::find_if(skipped.begin(), skipped.end(), [&](const SkippedBell& s) {
    return s.minute == skipped.back().minute;
  });
  const std::int64_t late_by = civil_minute(to) * kMinuteMicros + to.second * 1000000LL +
                               to.microsecond - latest->minute * kMinuteMicros;
  // One bell a minute: none rings late where a bell is due or has rung already.
  const bool minute_taken = due_at_to || (last_ring && *last_ring == ring_minute_of(to));
  if (!minute_taken && late_by <= kLateRingMinutes * kMinuteMicros) {
    jump.ring_late = latest->bell;
    jump.ring_late_minute = ring_minute_at(latest->minute);
    skipped.erase(latest);
  }
  jump.missed = std::move(skipped);
  return jump;
}

}  // namespace schedule
