#pragma once
// The bells that came due while Tolvane was not running (a power cut, a crash, a log-out),
// handled when it starts again and resumes ringing as a forward jump of the clock is
// (schedule/clock_jump.hpp): the latest rings at once if its minute began at most
// kLateRingMinutes before, the others are named. Only today's bells count: from
// midnight, or from when Tolvane was last known running if that is later. And the ring
// guard carried across the restart: a bell that rang in this minute before it does not
// ring again.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "schedule/bell.hpp"
#include "schedule/clock.hpp"
#include "schedule/clock_jump.hpp"
#include "schedule/timing.hpp"

namespace schedule {

// What the last run left for the next start.
struct LastRun {
  LocalTime seen;             // when Tolvane was last known running (the wall clock then)
  bool bells_running = false;  // whether its bells were running then
  // The minute a bell last rang in, and that bell's name: the ring guard across a restart.
  std::optional<RingMinute> last_ring;
  std::string last_bell;
};

struct Downtime {
  LocalTime from;  // when Tolvane was last known running
  LocalTime to;    // now
  BellPtr ring_now;                          // rings at once, as if due; null when none may
  std::optional<RingMinute> ring_now_minute;  // the ring guard's value for that ring
  std::vector<SkippedBell> missed;           // named, in the order their minutes came
  bool empty() const { return !ring_now && missed.empty(); }
};

// The bells of now's day whose minute lay wholly between the record's time (or the
// day's start, if later) and now, when the record says the bells were running: none
// after a STOP, a RESET or a quit, none without a record. A bell due at now (its minute
// is now's and the guard has not rung it) is left to the due rule, as is every bell of
// now's minute.
Downtime missed_while_down(const Schedule& bells, const std::optional<LastRun>& last,
                           const LocalTime& now);

// At most this many missed bells are named in a box, however short their names.
inline constexpr std::size_t kMissedNamed = 20;
// A name or time shown in a box is cut to this many characters, as the lists cut them.
inline constexpr std::size_t kShownChars = 150;
// A box shows at most this many characters of its text.
inline constexpr std::size_t kBoxChars = 600;

// The "Missed Bells" box's text: "Tolvane was not running from 07:25 to 07:31, so these
// bells did not ring:" and a line per bell ("07:27 Alert Bell Start"), the first
// kMissedNamed and as many as the box shows whole, then "and N more". The two times
// carry their dates when they fall on different days.
std::string not_running_text(const Downtime& downtime);

// A list of missed bells under a heading, bounded as above: the body of every "Missed
// Bells" box.
std::string missed_list_text(const std::string& heading, const std::vector<SkippedBell>& missed);

}  // namespace schedule
