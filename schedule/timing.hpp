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
// Position of the bell that starts soonest after now; when none does, of the
// bell that starts earliest (tomorrow's first). Of equal starts the first in
// list order; a start that does not parse is passed over; -1 when none parses.
int next_bell_index(const Schedule& bells, const LocalTime& now);
BellPtr next_bell(const Schedule& bells, const LocalTime& now);
// A minute of a particular day: the local date and "HH:MM". The ring guard
// keeps the minute of the last ring, so at most one bell rings per minute and
// the same minute tomorrow is a new one.
struct RingMinute {
  int year = 0, month = 0, day = 0;
  std::string hh_mm;
  bool operator==(const RingMinute& o) const {
    return year == o.year && month == o.month && day == o.day && hh_mm == o.hh_mm;
  }
  bool operator!=(const RingMinute& o) const { return !(*this == o); }
};
RingMinute ring_minute_of(const LocalTime& t);

// The first bell whose start time parses to now's hour and minute, unless a bell
// has already rung in this minute of this date (last_ring); otherwise null.
BellPtr due_bell(const Schedule& bells, const LocalTime& now,
                 const std::optional<RingMinute>& last_ring);

}  // namespace schedule
