#pragma once
// The timing rules: which bell is current, which is next, and which is due to
// ring. They read the schedule as it is at the call and change nothing.
#include <optional>
#include <string>

#include "schedule/bell.hpp"
#include "schedule/clock.hpp"

namespace schedule {

// Position of the first bell whose start <= now <= end, or -1.
int current_bell_index(const Schedule& bells, const LocalTime& now);
// Position of the first bell (in list order) that starts after now; when none
// does, 0 (tomorrow's first bell); -1 for an empty schedule.
int next_bell_index(const Schedule& bells, const LocalTime& now);
BellPtr next_bell(const Schedule& bells, const LocalTime& now);
// The first bell whose time text equals now's "HH:MM" and whose name differs
// from the ring guard (the name rung last, or unset), or null.
BellPtr due_bell(const Schedule& bells, const LocalTime& now,
                 const std::optional<std::string>& ring_guard);

}  // namespace schedule
