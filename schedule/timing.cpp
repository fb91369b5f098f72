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
  for (size_t i = 0; i < bells.size(); ++i) {
    auto start = parse_time_text(bells[i]->time());
    if (start && *start > t) return static_cast<int>(i);
  }
  return bells.empty() ? -1 : 0;
}

BellPtr next_bell(const Schedule& bells, const LocalTime& now) {
  int i = next_bell_index(bells, now);
  return i < 0 ? nullptr : bells[static_cast<size_t>(i)];
}

BellPtr due_bell(const Schedule& bells, const LocalTime& now,
                 const std::optional<std::string>& ring_guard) {
  const std::string minute = now.hh_mm();
  for (const BellPtr& bell : bells) {
    if (bell->time() == minute && (!ring_guard || bell->name() != *ring_guard)) return bell;
  }
  return nullptr;
}

}  // namespace schedule
