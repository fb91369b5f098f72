#pragma once
// A forward jump of the wall clock between two bell checks (a time server's
// correction, a resume from sleep, the spring change of the clocks): which
// bells it passed over, which of them still rings, and which are missed.
#include <cstdint>
#include <optional>
#include <vector>

#include "schedule/bell.hpp"
#include "schedule/clock.hpp"
#include "schedule/timing.hpp"

namespace schedule {

// A skipped bell still rings when its minute began at most this long before
// the time the clock landed on: a late bell still changes the lesson.
inline constexpr int kLateRingMinutes = 5;

// The minute of local civil time a reading falls in, counted from a fixed day:
// the date and the hour and minute as the wall clock shows them, so that every
// day has 1440 of them and a spring change's missing hour is a gap.
std::int64_t civil_minute(const LocalTime& t);

struct SkippedBell {
  BellPtr bell;
  std::int64_t minute = 0;  // the civil minute its start had in the span (the latest, if several)
};

struct ClockJump {
  // Rings at once, as if due; null when none may.
  BellPtr ring_late;
  // The ring guard's value for that ring: the minute the bell was to ring in.
  std::optional<RingMinute> ring_late_minute;
  // Every other skipped bell, in the order their minutes came.
  std::vector<SkippedBell> missed;
};

// The bells whose start minute lay wholly between two readings of the wall
// clock, from and then to: after from's minute and before to's, so none unless
// the clock moved forward past at least one whole minute. Each bell counts once,
// at its latest such minute; one whose minute is last_ring has rung and is
// passed over, as is a start that does not parse. The latest of them (of equal
// minutes the first in list order) rings late when its minute began at most
// kLateRingMinutes before to, and no bell is due (due_at_to) or has rung in to's
// minute; the rest are missed.
ClockJump clock_jump(const Schedule& bells, const LocalTime& from, const LocalTime& to,
                     const std::optional<RingMinute>& last_ring, bool due_at_to);

// The ring guard's minute for a civil minute.
RingMinute ring_minute_at(std::int64_t civil_minute);

}  // namespace schedule
