// Which bells a forward jump of the wall clock passed over, which of them rings late, and
// which are missed: a table of jumps, on the defaults and on small schedules.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "schedule/clock_jump.hpp"

namespace {

using schedule::BellPtr;
using schedule::LocalTime;
using schedule::RingMinute;
using schedule::Schedule;

// "2026-03-02 07:26:30" or "2026-03-02 07:26:30.000001", as the wall clock reads it.
LocalTime when(const char* text) {
  LocalTime t;
  // Read as a double so that one format takes both "30" and "30.000001"; whole seconds and
  // microseconds are split apart below.
  double seconds = 0;
  // All six fields must match. The check is not fatal, so after a mismatch the test goes on with a
  // partly filled time, and the text is printed to show which one it was. %d reads "08" and "09"
  // as decimal, where %i would take the leading zero for octal.
  EXPECT_EQ(std::sscanf(text, "%d-%d-%d %d:%d:%lf", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                        &seconds),
            6)
      << text;
  // The cast truncates, so 59.999999 stays in second 59 and the reading stays in its own minute.
  t.second = static_cast<int>(seconds);
  // Adding 0.5 rounds to the nearest microsecond. A fraction such as .999999 has no exact double,
  // so plain truncation could lose one and blur the cases that turn on a single microsecond.
  t.microsecond = static_cast<int>((seconds - t.second) * 1e6 + 0.5);
  return t;
}

// Gives the form the table is written in, such as "2026-03-02 07:27". Only the date needs
// formatting, since hh_mm is already text.
std::string text_of(const RingMinute& m) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d ", m.year, m.month, m.day);
  return buf + m.hh_mm;
}

// One jump: the schedule, the two clock readings, the last ring and the due flag go into
// clock_jump; rings_late and missed are what must come out.
struct JumpCase {
  const char* label;
  // List order matters, because it decides between bells that share a minute. An empty list
  // selects the defaults, so a row cannot stand for a schedule without bells.
  std::vector<std::pair<const char*, const char*>> bells;  // name and start; none: the defaults
  const char* from;
  const char* to;
  const char* last_ring;  // "YYYY-MM-DD HH:MM", or null when nothing has rung
  // Handed to clock_jump as given, not worked out from the bells, so each row must set it to agree
  // with its landing time.
  bool due_at_to;
  const char* rings_late;       // its name and the guard's minute, "name @ YYYY-MM-DD HH:MM"; null: none
  std::vector<std::string> missed;  // "YYYY-MM-DD HH:MM name", in order
};
// GoogleTest finds this by argument-dependent lookup and prints the label for the parameter, where
// it would otherwise dump the struct's bytes.
void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.label; }

class ClockJumpTable : public ::testing::TestWithParam<JumpCase> {};

// Results are compared as text, so a failure shows dates, times and bell names instead of pointers
// and minute counts.
TEST_P(ClockJumpTable, SkippedBells) {
  const JumpCase& c = GetParam();
  Schedule bells;
  if (c.bells.empty()) {
    bells = schedule::default_schedule();
  } else {
    for (const auto& [name, start] : c.bells) {
      // Only name and start differ between bells; the other values are fillers shared by the whole
      // table.
      bells.push_back(std::make_shared<schedule::Bell>(name, start, "23:59", "x.mp3", "period"));
    }
  }
  std::optional<RingMinute> last_ring;
  if (c.last_ring != nullptr) {
    // The table gives the last ring to the minute, and ":00" supplies the seconds that when()
    // requires: "2026-03-02 07:27" is read as 07:27:00.
    last_ring = schedule::ring_minute_of(when((std::string(c.last_ring) + ":00").c_str()));
  }

  const schedule::ClockJump jump =
      schedule::clock_jump(bells, when(c.from), when(c.to), last_ring, c.due_at_to);

  if (c.rings_late == nullptr) {
    // The streamed name is evaluated only if the check fails, which is when ring_late is not null,
    // so a passing row never dereferences the null pointer.
    EXPECT_EQ(jump.ring_late, nullptr) << jump.ring_late->name();
    EXPECT_FALSE(jump.ring_late_minute.has_value());
  } else {
    // These two are fatal because the comparison after them dereferences both values.
    ASSERT_NE(jump.ring_late, nullptr);
    ASSERT_TRUE(jump.ring_late_minute.has_value());
    EXPECT_EQ(jump.ring_late->name() + " @ " + text_of(*jump.ring_late_minute), c.rings_late);
  }
  std::vector<std::string> missed;
  for (const schedule::SkippedBell& s : jump.missed) {
    // A skipped bell carries a civil minute number, which ring_minute_at turns back into a date
    // and time.
    missed.push_back(text_of(schedule::ring_minute_at(s.minute)) + " " + s.bell->name());
  }
  EXPECT_EQ(missed, c.missed);
}

std::vector<std::string> weekend_missed() {
  // Friday 13:40 to Monday 07:28:10: every default bell but Monday's first was last
  // skipped on Sunday, each named once.
  std::vector<std::string> out;
  for (const BellPtr& b : schedule::default_schedule()) {
    // Monday's 07:27 bell is left out because it rings late, 70 seconds before the landing at
    // 07:28:10. The rest are expected in list order with their start text as stored, so the
    // defaults need to be in time order and zero-padded to match.
    if (b->name() != "Alert Bell Start") out.push_back("2026-03-08 " + b->time() + " " + b->name());
  }
  return out;
}

// Lateness runs from the start of the bell's minute: for a 09:00 bell, landing at 09:05:00 still
// rings it and one microsecond more does not. The spring change is judged by the same rule:
// landing at 02:00:00.005, the 01:58 bell is two minutes late and rings, while 01:30 is missed.
// Labels become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Jumps, ClockJumpTable,
    ::testing::Values(
        JumpCase{"TheNormalSecond", {}, "2026-03-02 07:26:59.005", "2026-03-02 07:27:00.005",
                 nullptr, true, nullptr, {}},
        JumpCase{"LandingInsideABellsMinuteLeavesItToTheDueRule", {}, "2026-03-02 07:26:30",
                 "2026-03-02 07:27:30", nullptr, true, nullptr, {}},
        JumpCase{"OverOneMinuteThatHasNoBell", {}, "2026-03-02 07:27:30", "2026-03-02 07:29:10",
                 nullptr, false, nullptr, {}},
        JumpCase{"OverOneBellRingsItLate", {}, "2026-03-02 07:26:30", "2026-03-02 07:28:10",
                 nullptr, false, "Alert Bell Start @ 2026-03-02 07:27", {}},
        JumpCase{"OverSeveralTheLatestRingsAndTheRestAreMissed", {}, "2026-03-02 07:26:30",
                 "2026-03-02 07:31:10", nullptr, false, "Worship Start @ 2026-03-02 07:30",
                 {"2026-03-02 07:27 Alert Bell Start"}},
        JumpCase{"MoreThanFiveMinutesPastTheLastRingsNothing", {}, "2026-03-02 07:26:30",
                 "2026-03-02 07:40:00", nullptr, false, nullptr,
                 {"2026-03-02 07:27 Alert Bell Start", "2026-03-02 07:30 Worship Start"}},
        JumpCase{"FiveMinutesToTheMicrosecondStillRings", {{"A", "09:00"}}, "2026-03-02 08:59:30",
                 "2026-03-02 09:05:00", nullptr, false, "A @ 2026-03-02 09:00", {}},
        JumpCase{"AMicrosecondPastFiveMinutesIsMissed", {{"A", "09:00"}}, "2026-03-02 08:59:30",
                 "2026-03-02 09:05:00.000001", nullptr, false, nullptr, {"2026-03-02 09:00 A"}},
        JumpCase{"ABellDueWhereTheClockLandedTakesTheRing", {}, "2026-03-02 07:26:30",
                 "2026-03-02 07:30:20", nullptr, true, nullptr,
                 {"2026-03-02 07:27 Alert Bell Start"}},
        JumpCase{"NoneRingsLateInAMinuteWhoseBellHasRung", {}, "2026-03-02 07:26:40",
                 "2026-03-02 07:30:40", "2026-03-02 07:30", false, nullptr,
                 {"2026-03-02 07:27 Alert Bell Start"}},
        JumpCase{"ABellThatRangInItsMinuteIsNotSkipped", {}, "2026-03-02 07:26:40",
                 "2026-03-02 07:28:10", "2026-03-02 07:27", false, nullptr, {}},
        JumpCase{"ABellThatRangOnAnotherDayIsSkippedToday", {}, "2026-03-02 07:26:30",
                 "2026-03-02 07:28:10", "2026-03-01 07:27", false,
                 "Alert Bell Start @ 2026-03-02 07:27", {}},
        JumpCase{"BackwardSkipsNothing", {}, "2026-03-02 07:45:00", "2026-03-02 07:20:00", nullptr,
                 false, nullptr, {}},
        JumpCase{"AcrossMidnight", {{"Late", "23:58"}, {"Early", "00:01"}}, "2026-03-02 23:57:30",
                 "2026-03-03 00:03:10", nullptr, false, "Early @ 2026-03-03 00:01",
                 {"2026-03-02 23:58 Late"}},
        JumpCase{"OverAWeekendEachBellOnceAtItsLatest", {}, "2026-03-06 13:40:00",
                 "2026-03-09 07:28:10", nullptr, false, "Alert Bell Start @ 2026-03-09 07:27",
                 weekend_missed()},
        JumpCase{"SpringChangeTheMissingHourIsAJump",
                 {{"Night A", "01:30"}, {"Night B", "01:58"}, {"Before", "00:59"}},
                 "2026-03-29 00:59:59.005", "2026-03-29 02:00:00.005", nullptr, false,
                 "Night B @ 2026-03-29 01:58", {"2026-03-29 01:30 Night A"}},
        JumpCase{"SpringChangeWithABellAtTwo",
                 {{"Night A", "01:30"}, {"Night B", "01:58"}, {"Two", "02:00"}},
                 "2026-03-29 00:59:59.005", "2026-03-29 02:00:00.005", nullptr, true, nullptr,
                 {"2026-03-29 01:30 Night A", "2026-03-29 01:58 Night B"}},
        JumpCase{"OfTwoInTheLatestMinuteTheFirstInListOrderRings",
                 {{"B", "09:01"}, {"A", "09:01"}, {"Z", "09:00"}}, "2026-03-02 08:59:30",
                 "2026-03-02 09:02:10", nullptr, false, "B @ 2026-03-02 09:01",
                 {"2026-03-02 09:00 Z", "2026-03-02 09:01 A"}},
        JumpCase{"TimesAreParsedNotCompared",
                 {{"Short", "9:1"}, {"Bad", "9.00"}, {"Seconds", "09:00:00"}, {"Padded", "09:00"}},
                 "2026-03-02 08:59:30", "2026-03-02 09:03:10", nullptr, false,
                 "Short @ 2026-03-02 09:01", {"2026-03-02 09:00 Padded"}},
        JumpCase{"AStartThatIsEmpty", {{"", ""}}, "2026-03-02 08:00:00", "2026-03-02 10:00:00",
                 nullptr, false, nullptr, {}}),
    [](const ::testing::TestParamInfo<JumpCase>& info) { return std::string(info.param.label); });

// Checks that a reading turned into a minute number and back keeps its date, with leap days, a
// year's end and century years among the readings.
TEST(CivilMinutes, DatesFollowTheCalendar) {
  struct Case {
    const char* reading;
    const char* minute;  // ring_minute_at of its civil minute
  } cases[] = {
      {"2026-03-02 07:27:59.999999", "2026-03-02 07:27"}, {"2024-02-29 23:59:00", "2024-02-29 23:59"},
      {"2026-12-31 23:59:30", "2026-12-31 23:59"},        {"2000-03-01 00:00:00", "2000-03-01 00:00"},
      {"1970-01-01 00:00:00", "1970-01-01 00:00"},        {"2100-02-28 12:00:00", "2100-02-28 12:00"},
  };
  for (const Case& c : cases) {
    // Seconds are dropped, not rounded: 07:27:59.999999 comes back as 07:27.
    EXPECT_EQ(text_of(schedule::ring_minute_at(schedule::civil_minute(when(c.reading)))), c.minute)
        << c.reading;
  }
  // Successive midnights must be 1440 apart. The round trip alone would not notice a gap in the
  // numbering that both conversions shared.
  EXPECT_EQ(schedule::civil_minute(when("2026-03-01 00:00:00")) + 24 * 60,
            schedule::civil_minute(when("2026-03-02 00:00:00")));
  // The same step from a leap day into March.
  EXPECT_EQ(schedule::civil_minute(when("2024-02-29 00:00:00")) + 24 * 60,
            schedule::civil_minute(when("2024-03-01 00:00:00")));
}

}  // namespace
