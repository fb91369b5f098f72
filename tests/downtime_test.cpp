// The bells that came due while Tolvane was not running: which rings at once, which
// are named, and which the due rule leaves with the ring guard carried across the
// restart; and the "Missed Bells" box's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "console/tolvane.hpp"
#include "schedule/downtime.hpp"
#include "toolkit/text.hpp"

namespace {

using schedule::LastRun;
using schedule::LocalTime;
using schedule::Schedule;

// "2026-03-02 07:26:30", as the wall clock reads it; the weekday worked out.
LocalTime when(const std::string& text) {
  LocalTime t;
  // All six fields have to parse, so a date without seconds fails the test. It is EXPECT because
  // gtest's ASSERT macros return without a value and cannot be used in a function that returns a
  // LocalTime.
  EXPECT_EQ(std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour,
                        &t.minute, &t.second),
            6)
      << text;
  // timegm is called for its side effect: it fills in tm_wday (0 is Sunday) from the date. It
  // reads the fields as UTC, so the machine's time zone and summer time cannot move the day.
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = 12;
  timegm(&tm);
  t.weekday = tm.tm_wday;
  return t;
}

// Gives "2026-03-02 07:30", the form that follows " @ " in rings_now. The trailing space in the
// format separates the date from hh_mm.
std::string text_of(const schedule::RingMinute& m) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d ", m.year, m.month, m.day);
  return buf + m.hh_mm;
}

struct DownCase {
  // Becomes part of the test's name, so it has to be unique in the table and made of letters,
  // digits and underscores.
  const char* label;
  // Because an empty list selects the default schedule, a case cannot describe a schedule without
  // bells.
  std::vector<std::pair<const char*, const char*>> bells;  // name and start; none: the defaults
  const char* seen;       // the record's time, or null: no record
  bool bells_running;     // as the record says
  const char* last_ring;  // "YYYY-MM-DD HH:MM", or null
  const char* now;
  const char* rings_now;              // "name @ YYYY-MM-DD HH:MM", or null
  std::vector<std::string> named;     // "HH:MM name", in order
  const char* due_at_now;             // what the due rule rings at now with the record's guard
};
// gtest finds this by argument-dependent lookup and shows the label for a failing case; otherwise
// it would dump the struct's bytes.
void PrintTo(const DownCase& c, std::ostream* os) { *os << c.label; }

class DowntimeTable : public ::testing::TestWithParam<DownCase> {};

// Replays one restart in two steps: missed_while_down sorts out the bells that passed, then
// due_bell is asked about the same moment with the guard the first step leaves. Checking both
// catches a bell that would ring twice, or in neither step.
TEST_P(DowntimeTable, WhatRingsAndWhatIsNamed) {
  const DownCase& c = GetParam();
  Schedule bells;
  if (c.bells.empty()) {
    bells = schedule::default_schedule();
  } else {
    for (const auto& [name, start] : c.bells) {
      bells.push_back(std::make_shared<schedule::Bell>(name, start, "23:59", "x.mp3", "period"));
    }
  }
  std::optional<LastRun> last;
  // With no seen time there is no record at all, and the case's bells_running and last_ring go
  // unused.
  if (c.seen != nullptr) {
    last = LastRun{};
    last->seen = when(c.seen);
    last->bells_running = c.bells_running;
    if (c.last_ring != nullptr) {
      // The table gives the last ring to the minute, but when() needs seconds, hence the added
      // ":00".
      last->last_ring = schedule::ring_minute_of(when(std::string(c.last_ring) + ":00"));
    }
  }
  const LocalTime now = when(c.now);

  const schedule::Downtime down = schedule::missed_while_down(bells, last, now);

  if (c.rings_now == nullptr) {
    // The streamed name is evaluated only when the check fails, and then ring_now is not null.
    EXPECT_EQ(down.ring_now, nullptr) << down.ring_now->name();
  } else {
    // ASSERT rather than EXPECT, since the comparison below dereferences both values.
    ASSERT_NE(down.ring_now, nullptr);
    ASSERT_TRUE(down.ring_now_minute);
    EXPECT_EQ(down.ring_now->name() + " @ " + text_of(*down.ring_now_minute), c.rings_now);
  }
  std::vector<std::string> named;
  for (const schedule::SkippedBell& s : down.missed) named.push_back(s.bell->time() + " " + s.bell->name());
  // Compares whole vectors, so a wrong order or a bell listed twice fails too.
  EXPECT_EQ(named, c.named);
  EXPECT_EQ(down.empty(), c.rings_now == nullptr && c.named.empty());

  // After the restart the guard is the record's (or the late ring's): a bell that rang in
  // this minute before the restart does not ring again.
  std::optional<schedule::RingMinute> guard = last ? last->last_ring : std::nullopt;
  // A late ring is newer than the record's, so its minute takes over as the guard. Back at
  // 07:31:10, the guard becomes 07:30.
  if (down.ring_now_minute) guard = down.ring_now_minute;
  const schedule::BellPtr due = schedule::due_bell(bells, now, guard);
  // Null on either side becomes an empty string, so "nothing due" compares as text.
  EXPECT_EQ(due ? due->name() : "", c.due_at_now == nullptr ? "" : c.due_at_now);
}

// In the first case 07:27 and 07:30 both passed; the later one is 70 seconds old at 07:31:10 and
// rings late, while 07:27 is only named. At 07:40 the 07:30 bell is ten minutes old and is named
// as well. The two cases at 07:27 differ only in the guard's effect: a last ring of 07:27 keeps
// the bell quiet, one from the day before lets the due rule ring it.
INSTANTIATE_TEST_SUITE_P(
    Restarts, DowntimeTable,
    ::testing::Values(
        DownCase{"KilledAt072530BackAt073110", {}, "2026-03-02 07:25:00", true, nullptr,
                 "2026-03-02 07:31:10", "Worship Start @ 2026-03-02 07:30",
                 {"07:27 Alert Bell Start"}, nullptr},
        DownCase{"BackAt0740NothingIsLateEnoughToRing", {}, "2026-03-02 07:25:00", true, nullptr,
                 "2026-03-02 07:40:00", nullptr, {"07:27 Alert Bell Start", "07:30 Worship Start"},
                 nullptr},
        DownCase{"StopThenALaterStartNamesNothing", {}, "2026-03-02 07:25:00", false, nullptr,
                 "2026-03-02 07:40:00", nullptr, {}, nullptr},
        DownCase{"AFirstStartWithNoRecordNamesNothing", {}, nullptr, false, nullptr,
                 "2026-03-02 07:40:00", nullptr, {}, nullptr},
        DownCase{"KilledTheEveningBeforeBackBeforeTheFirstBell", {}, "2026-03-01 16:02:00", true,
                 "2026-03-01 13:33", "2026-03-02 07:10:00", nullptr, {}, nullptr},
        DownCase{"KilledTheEveningBeforeBackJustAfterTheFirstBell", {}, "2026-03-01 16:02:00", true,
                 "2026-03-01 13:33", "2026-03-02 07:28:30", "Alert Bell Start @ 2026-03-02 07:27", {},
                 nullptr},
        DownCase{"KilledTheEveningBeforeBackInTheFirstBellsMinute", {}, "2026-03-01 16:02:00", true,
                 "2026-03-01 13:33", "2026-03-02 07:27:20", nullptr, {}, "Alert Bell Start"},
        DownCase{"KilledAtMiddayYesterdayOnlyTodaysBellsCount", {}, "2026-03-01 13:00:00", true,
                 nullptr, "2026-03-02 07:31:00", "Worship Start @ 2026-03-02 07:30",
                 {"07:27 Alert Bell Start"}, nullptr},
        DownCase{"KilledWithinABellsMinuteAfterItPlayed", {}, "2026-03-02 07:27:00", true,
                 "2026-03-02 07:27", "2026-03-02 07:27:23", nullptr, {}, nullptr},
        DownCase{"QuitAfterABellAndSTARTPressedInItsMinute", {}, "2026-03-02 07:27:05", false,
                 "2026-03-02 07:27", "2026-03-02 07:27:23", nullptr, {}, nullptr},
        DownCase{"KilledWithinABellsMinuteBeforeItPlayed", {}, "2026-03-02 07:26:59", true,
                 "2026-03-01 13:33", "2026-03-02 07:27:10", nullptr, {}, "Alert Bell Start"},
        DownCase{"ABellWhoseMinuteBeganWhileDownRingsOnce", {}, "2026-03-02 07:26:00", true, nullptr,
                 "2026-03-02 07:28:10", "Alert Bell Start @ 2026-03-02 07:27", {}, nullptr},
        DownCase{"ABellThatRangBeforeTheRecordIsNotMissed", {}, "2026-03-02 07:27:00", true,
                 "2026-03-02 07:27", "2026-03-02 07:29:30", nullptr, {}, nullptr},
        DownCase{"BackInABellsMinuteTheDueRuleRingsItAndNoneIsLate", {}, "2026-03-02 07:26:00",
                 true, nullptr, "2026-03-02 07:30:20", nullptr, {"07:27 Alert Bell Start"},
                 "Worship Start"},
        DownCase{"ABellAtMidnightIsOneOfTodays", {{"Midnight", "00:00"}, {"Half past", "00:30"}},
                 "2026-03-01 22:00:00", true, nullptr, "2026-03-02 00:32:00",
                 "Half past @ 2026-03-02 00:30", {"00:00 Midnight"}, nullptr},
        // Rang at 07:30, then the clock was set back to 07:20 and Tolvane killed at 07:25.
        DownCase{"ABellThatRangBeforeTheClockWasSetBackDoesNotRingAgain", {}, "2026-03-02 07:20:00",
                 true, "2026-03-02 07:30", "2026-03-02 07:35:00", nullptr, {"07:27 Alert Bell Start"},
                 nullptr},
        DownCase{"ARecordFromAClockSetAheadNamesNothing", {}, "2026-03-02 09:00:00", true, nullptr,
                 "2026-03-02 07:40:00", nullptr, {}, nullptr}),
    [](const ::testing::TestParamInfo<DownCase>& info) { return std::string(info.param.label); });

// Within one day the heading gives times only; across midnight it adds weekday and date to both
// ends. Worship Start is absent from the first list because at 07:31:10 it is the bell that rings
// late.
TEST(DowntimeText, SaysFromWhenToWhenAndNamesTheBells) {
  const Schedule bells = schedule::default_schedule();
  LastRun last;
  last.seen = when("2026-03-02 07:25:00");
  last.bells_running = true;
  schedule::Downtime down = schedule::missed_while_down(bells, last, when("2026-03-02 07:31:10"));
  EXPECT_EQ(schedule::not_running_text(down),
            "Tolvane was not running from 07:25 to 07:31, so these bells did not ring:\n"
            "07:27 Alert Bell Start");

  last.seen = when("2026-03-01 16:02:00");
  down = schedule::missed_while_down(bells, last, when("2026-03-02 07:40:00"));
  EXPECT_EQ(schedule::not_running_text(down),
            "Tolvane was not running from 16:02 on Sunday, March 01, 2026 to 07:40 on Monday, "
            "March 02, 2026, so these bells did not ring:\n"
            "07:27 Alert Bell Start\n07:30 Worship Start");
}

TEST(DowntimeText, KeepsToTheBoundsOfTheClockJumpsBox) {
  // The same constants as the toolkit's labels and boxes.
  EXPECT_EQ(schedule::kShownChars, tk::kLabelChars);
  EXPECT_EQ(schedule::kBoxChars, tk::kMessageChars);
  struct Case {
    const char* label;
    int bells;
    std::string name;  // each bell's, with its number after it
  };
  // In UTF-8 each é takes two bytes, so this name is 300 characters but 600 bytes, and a limit
  // counted in bytes would give a different cut from one counted in characters.
  std::string long_name;
  for (int i = 0; i < 300; ++i) long_name += "é";
  const Case cases[] = {
      {"twenty-five short names: the first twenty", 25, "Bell "},
      {"twenty exactly: all of them", 20, "Bell "},
      {"names far too long: cut, and as many as the box shows", 8, long_name},
  };
  for (const Case& c : cases) {
    Schedule bells;
    for (int i = 0; i < c.bells; ++i) {
      char start[16];
      // One bell a minute from 08:00, so the 25th starts at 08:24. All lie between the record at
      // 07:00 and the return at noon.
      std::snprintf(start, sizeof start, "%02d:%02d", 8 + i / 60, i % 60);
      bells.push_back(std::make_shared<schedule::Bell>(c.name + std::to_string(i), start, "23:59",
                                                       "x.mp3", "period"));
    }
    LastRun last;
    last.seen = when("2026-03-02 07:00:00");
    last.bells_running = true;
    const schedule::Downtime down = schedule::missed_while_down(bells, last, when("2026-03-02 12:00:00"));
    // Every bell has to be in the list, none taken out to ring late, or the counts below would be
    // off by one.
    ASSERT_EQ(down.missed.size(), static_cast<size_t>(c.bells)) << c.label;
    const std::string text = schedule::not_running_text(down);
    // elide leaves text alone when it fits the limit, so getting the same text back shows that
    // nothing was cut.
    EXPECT_EQ(tk::elide(text, tk::kMessageChars), text) << c.label << ": the box shows it whole";
    // The heading has no newline of its own and each later line is preceded by one, so this counts
    // the lines under the heading, including a closing "and N more".
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    // Only the case of exactly twenty short names comes here; the eight long names exceed the size
    // test and go to the other branch.
    if (c.bells <= 20 && c.name.size() < 20) {
      EXPECT_EQ(lines, static_cast<size_t>(c.bells)) << c.label;
    } else {
      // One of the lines is the "and N more" line itself, so lines - 1 bells are named. For 25
      // bells with twenty named, lines is 21 and 25 + 1 - 21 leaves "and 5 more".
      EXPECT_NE(text.find("\nand " + std::to_string(c.bells + 1 - lines) + " more"), std::string::npos)
          << c.label << ": " << text;
    }
    // Bounded as a clock jump's box is: the same list under the jump's heading.
    const std::string jump = console::missed_bells_text(when("2026-03-02 07:00:00"),
                                                        when("2026-03-02 12:00:00"), down.missed);
    // Takes the jump text's first line as the heading and rebuilds the rest from the same missed
    // bells; equality means that both boxes cut and count the list alike.
    EXPECT_EQ(schedule::missed_list_text(jump.substr(0, jump.find('\n')), down.missed), jump)
        << c.label;
  }
}

}  // namespace
