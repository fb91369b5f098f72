#include "schedule/timing.hpp"

#include "schedule/time_text.hpp"

namespace schedule {

// A record whose time texts do not parse is neither current nor next; the
// rules go on with the records after it.

int current_bell_index(const Schedule& bells, const LocalTime& now) {
  const std::int64_t t = now.micros_of_day();
  for (size_t i = 0; i < bells.size(); ++i) {
    auto start = parse_time_text(bells[i]->time());
    if (!start) continue;
    auto end = parse_time_text(bells[i]->end_time());
    if (!end) continue;
    if (*start <= t && t <= *end) return static_cast<int>(i);
  }
  return -1;
}

int next_bell_index(const Schedule& bells, const LocalTime& now) {
  const std::int64_t t = now.micros_of_day();
  int soonest = -1, earliest = -1;
  std::int64_t soonest_start = 0, earliest_start = 0;
  for (size_t i = 0; i < bells.size(); ++i) {
    auto start = parse_time_text(bells[i]->time());
    if (!start) continue;
    // Strictly earlier only, so of equal starts the first in list order stays.
    if (*start > t && (soonest < 0 || *start < soonest_start)) {
      soonest = static_cast<int>(i);
      soonest_start = *start;
    }
    if (earliest < 0 || *start < earliest_start) {
      earliest = static_cast<int>(i);
      earliest_start = *start;
    }
  }
  return soonest >= 0 ? soonest : earliest;
}

BellPtr next_bell(const Schedule& bells, const LocalTime& now) {
  int i = next_bell_index(bells, now);
  return i < 0 ? nullptr : bells[static_cast<size_t>(i)];
}

RingMinute ring_minute_of(const LocalTime& t) { return {t.year, t.month, t.day, t.hh_mm()}; }

BellPtr due_bell(const Schedule& bells, const LocalTime& now,
                 const std::optional<RingMinute>& last_ring) {
  const RingMinute minute = ring_minute_of(now);
  if (last_ring && *last_ring == minute) return nullptr;
  // Compared as parsed, so "7:5" rings at 07:05 as "07:05" does.
  const std::int64_t minute_start = (now.hour * 60LL + now.minute) * 60LL * 1000000LL;
  for (const BellPtr& bell : bells) {
    const std::optional<std::int64_t> start = parse_time_text(bell->time());
    if (start && *start == minute_start) return bell;
  }
  return nullptr;
}

}  // namespace schedule
