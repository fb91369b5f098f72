// The time-text grammar and the current, next and due rules.
#include <gtest/gtest.h>

#include "schedule/time_text.hpp"
#include "schedule/timing.hpp"

namespace {

using schedule::Bell;
using schedule::BellPtr;
using schedule::LocalTime;
using schedule::Schedule;

// Passes hand-made times and small schedules to the parser and to the current, next and due rules,
// with no clock read, so each boundary can be hit to the microsecond. Expected bells are given as
// positions in the schedule, with -1 for none, so the tables over the default schedule depend on
// its order and its 17 records. Current and next are checked both as index and as record where it
// matters, and the due rule also takes the minute last rung as a guard. The last tests cover the
// records themselves: lenient reading, independent copies and text formatting.
LocalTime at(int h, int m, int s = 0, int us = 0) {
  LocalTime t;
  t.hour = h;
  t.minute = m;
  t.second = s;
  t.microsecond = us;
  return t;
}

// The late default end lets tests about start times leave it out. The audio file and type are
// filler that the rules under test do not look at.
BellPtr bell(const char* name, const char* time, const char* end = "23:59") {
  return std::make_shared<Bell>(name, time, end, "x.mp3", "period");
}

// One or two ASCII digits, a colon, one or two ASCII digits, with the hour up to 23 and the minute
// up to 59. Length counts as well as value: 07:050 fails although 50 would be in range, and so do
// signs, spaces, seconds and the digits of other scripts.
TEST(TimeText, ParsesTheGrammarAndNothingElse) {
  struct Case {
    const char* text;
    int minutes;  // -1: does not parse
  } cases[] = {
      {"07:27", 7 * 60 + 27}, {"7:5", 7 * 60 + 5}, {"0:00", 0},      {"23:59", 23 * 60 + 59},
      {"19:09", 19 * 60 + 9}, {"09:7", 9 * 60 + 7}, {"24:00", -1},    {"07:60", -1},
      {"07:50:00", -1},       {" 07:50", -1},       {"07 :50", -1},   {"07:50 ", -1},
      {"", -1},               {":", -1},            {"7", -1},        {"007:50", -1},
      {"07:050", -1},         {"-1:30", -1},        {"+7:30", -1},    {"٠٧:٣٠", -1},
      {"07h50", -1},          {"ab:cd", -1},
  };
  for (const Case& c : cases) {
    auto parsed = schedule::parse_time_text(c.text);
    if (c.minutes < 0) {
      EXPECT_FALSE(parsed.has_value()) << c.text;
    } else {
      ASSERT_TRUE(parsed.has_value()) << c.text;
      // The parsed value is microseconds since midnight. 07:27 is 447 minutes, or 26,820,000,000
      // microseconds, which does not fit in 32 bits, hence the LL factors.
      EXPECT_EQ(*parsed, c.minutes * 60LL * 1000000LL) << c.text;
    }
  }
}

// A bell is current from its start through the first instant of its end minute, while next needs a
// start strictly later than now. At 07:43:00 exactly bell 1 is still current though bell 2 starts
// then, and next is already 3; half a second later bell 2 is current.
TEST(TimingRules, DefaultScheduleCurrentAndNext) {
  const Schedule bells = schedule::default_schedule();
  struct Case {
    LocalTime now;
    int current;
    int next;
  } cases[] = {
      {at(6, 0), -1, 0},
      {at(7, 27, 10), 0, 1},
      {at(7, 29, 0, 0), 0, 1},        // end minute's second zero still counts
      {at(7, 29, 0, 1), -1, 1},       // and not a microsecond later
      {at(7, 35), 1, 2},
      {at(7, 43, 0, 0), 1, 3},        // shared boundary: the earlier record wins
      {at(7, 43, 0, 500000), 2, 3},
      {at(7, 47), -1, 3},
      {at(8, 25, 30), 4, 5},
      {at(13, 33, 59), 16, 0},
      {at(13, 34, 30), -1, 0},        // after the last bell: tomorrow's first
      {at(23, 59, 59, 999999), -1, 0},
  };
  for (const Case& c : cases) {
    // The microseconds are added because hh_mm_ss stops at seconds, and the two rows at 07:29:00
    // differ by a single microsecond.
    SCOPED_TRACE(c.now.hh_mm_ss() + "." + std::to_string(c.now.microsecond));
    EXPECT_EQ(schedule::current_bell_index(bells, c.now), c.current);
    EXPECT_EQ(schedule::next_bell_index(bells, c.now), c.next);
    // Compares pointers, so next_bell must return the schedule's own record, not an equal copy. No
    // row here expects -1, which keeps the index valid.
    EXPECT_EQ(schedule::next_bell(bells, c.now), bells[static_cast<size_t>(c.next)]);
  }
}

TEST(TimingRules, EmptyScheduleHasNothing) {
  const Schedule none;
  EXPECT_EQ(schedule::current_bell_index(none, at(7, 30)), -1);
  EXPECT_EQ(schedule::next_bell_index(none, at(7, 30)), -1);
  // With no bell to choose, the index rules give -1 and the record rules a null pointer, so
  // callers must test before use.
  EXPECT_EQ(schedule::next_bell(none, at(7, 30)), nullptr);
  EXPECT_EQ(schedule::due_bell(none, at(7, 30), std::nullopt), nullptr);
}

// The added bell lands at index 17, behind the 17 defaults, whatever its start time; the list is
// deliberately left out of time order.
Schedule defaults_plus(const char* name, const char* time, const char* end) {
  Schedule bells = schedule::default_schedule();
  bells.push_back(bell(name, time, end));
  return bells;
}

// The next bell is the one that starts soonest after now, wherever it stands in the
// list; after the day's last start, the one that starts earliest, as tomorrow's first.
TEST(TimingRules, NextIsTheSoonestLaterStartElseTheEarliestStart) {
  const Schedule added_at_night = defaults_plus("Night Check", "03:01", "03:02");
  const Schedule added_at_noon = defaults_plus("Appended", "12:00", "12:05");
  const Schedule unsorted = {bell("C", "10:00"), bell("A", "08:00"), bell("B", "09:00")};
  const Schedule equal_starts = {bell("Late", "09:00"), bell("Early 1", "08:00"),
                                 bell("Early 2", "08:00"), bell("Late 2", "09:00")};
  // Only Good and Unpadded parse here. 6:5 means 06:05, so at 06:00 index 3 is next, at 06:05 it
  // is no longer later and 09:00 at index 1 follows, and at 10:00 the choice wraps to index 3
  // again.
  const Schedule some_unparsable = {bell("Broken", "7:3o"), bell("Good", "09:00"),
                                    bell("Blank", ""), bell("Unpadded", "6:5"),
                                    bell("Seconds", "05:00:00")};
  const Schedule none_parse = {bell("Letters", "ab:cd"), bell("Hour 24", "24:00")};
  struct Case {
    const char* what;
    // A reference to one of the schedules above, which must outlive the table; the pointer
    // comparison below relies on the same records.
    const Schedule& bells;
    LocalTime now;
    int next;
  } cases[] = {
      {"a bell added last that starts first", added_at_night, at(3, 0, 55), 17},
      {"its last microsecond before", added_at_night, at(3, 0, 59, 999999), 17},
      {"at its start: not later, so the day's first", added_at_night, at(3, 1, 0), 0},
      {"after it: the defaults' next", added_at_night, at(7, 0), 0},
      {"after the day: the earliest start, though added last", added_at_night, at(14, 0), 17},
      {"appended at noon, soonest at 11:45", added_at_noon, at(11, 45), 17},
      {"appended at noon, past it", added_at_noon, at(12, 0, 1), 12},
      {"unsorted, before all", unsorted, at(7, 0), 1},
      {"unsorted, between", unsorted, at(8, 30), 2},
      {"unsorted, before the first listed", unsorted, at(9, 30), 0},
      {"unsorted, after all: earliest", unsorted, at(10, 30), 1},
      {"equal starts later today: first in order", equal_starts, at(7, 0), 1},
      {"equal starts, later pair", equal_starts, at(8, 0), 0},
      {"equal starts tomorrow: first in order", equal_starts, at(9, 0), 1},
      {"unparsable passed over", some_unparsable, at(6, 0), 3},
      {"unparsable passed over, later", some_unparsable, at(6, 5), 1},
      {"unparsable passed over, tomorrow", some_unparsable, at(10, 0), 3},
      {"none parses", none_parse, at(7, 0), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(schedule::next_bell_index(c.bells, c.now), c.next);
    const BellPtr next = schedule::next_bell(c.bells, c.now);
    // The conditional keeps -1 from being used as an index. Testing the comparison as a bool lets
    // the message give the bell's name in place of a pointer.
    EXPECT_TRUE(next == (c.next < 0 ? nullptr : c.bells[static_cast<size_t>(c.next)]))
        << (next ? next->name() : "none");
  }
}

TEST(TimingRules, UnparseableTimesAreSkipped) {
  // The first three records cannot be current, each for its own reason: no readable start, no
  // readable end, and an end earlier than the start.
  const Schedule bells = {bell("Broken start", "7:3o", "08:00"), bell("Broken end", "07:00", "8 00"),
                          bell("Across midnight", "23:00", "01:00"), bell("Good", "07:00", "08:00"),
                          bell("Later", "09:00", "10:00")};
  // Broken end also starts at 07:00 and stands earlier in the list, but without a readable end it
  // cannot cover 07:30, so Good at index 3 is found.
  EXPECT_EQ(schedule::current_bell_index(bells, at(7, 30)), 3);
  EXPECT_EQ(schedule::next_bell_index(bells, at(7, 30)), 4);  // 09:00 comes before 23:00
  // The span from 23:00 to 01:00 is not wrapped over midnight, so nothing is current at 23:30.
  EXPECT_EQ(schedule::current_bell_index(bells, at(23, 30)), -1);
  // None later: the earliest start, first of the two at 07:00 (the broken end does not matter).
  EXPECT_EQ(schedule::next_bell_index(bells, at(23, 30)), 1);
}

// The due rule reads a start time as the current and next rules do: every text
// of the grammar for 07:05 rings at 07:05, and only then; a text off the grammar
// never rings.
TEST(DueRule, StartTimeIsDueInTheMinuteItParsesTo) {
  struct Case {
    const char* time;
    bool parses;
  } cases[] = {
      {"07:05", true}, {"7:05", true},  {"7:5", true},       {"07:5", true},
      {"7:05 ", false}, {" 7:05", false}, {"07:05:00", false}, {"7.05", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    // Early gives the next rule something to fall back on: at 07:04 an unreadable Period 1 leaves
    // no later start, so the answer wraps to index 0.
    const Schedule bells = {bell("Early", "06:00", "06:10"), bell("Period 1", c.time, "07:45")};
    EXPECT_EQ(schedule::current_bell_index(bells, at(7, 5, 30)), c.parses ? 1 : -1);
    EXPECT_EQ(schedule::next_bell_index(bells, at(7, 4)), c.parses ? 1 : 0);
    // The first instant, the middle and the last microsecond of the minute are all due.
    for (const LocalTime& t : {at(7, 5), at(7, 5, 30), at(7, 5, 59, 999999)}) {
      EXPECT_EQ(schedule::due_bell(bells, t, std::nullopt), c.parses ? bells[1] : nullptr);
    }
    // Besides the neighbouring minutes, 07:50 would catch 7:5 being read as fifty minutes past,
    // and 17:05 a comparison that matched just the tail of the text.
    for (const LocalTime& t : {at(7, 4, 59, 999999), at(7, 6), at(7, 50), at(17, 5), at(7, 0)}) {
      EXPECT_EQ(schedule::due_bell(bells, t, std::nullopt), nullptr);
    }
  }
}

// Puts the time on a day of March 2026, since the guard compares dates as well as minutes; the
// weekday keeps its default.
LocalTime on_day(int day, int h, int m, int s = 0, int us = 0) {
  LocalTime t = at(h, m, s, us);
  t.year = 2026;
  t.month = 3;
  t.day = day;
  return t;
}

TEST(DueRule, AtMostOneBellInAMinuteOfADate) {
  const Schedule bells = schedule::default_schedule();
  // Seconds and microseconds are dropped: 07:27:00.004 gives the minute 07:27, so a later look
  // within that minute matches the guard.
  const schedule::RingMinute rang = schedule::ring_minute_of(on_day(2, 7, 27, 0, 4000));
  // The extra parentheses are needed because the preprocessor would split the braced list at its
  // commas into further macro arguments.
  EXPECT_EQ(rang, (schedule::RingMinute{2026, 3, 2, "07:27"}));
  struct Case {
    const char* what;
    LocalTime now;
    // The minute last rung, or nullopt when none has. It holds a bell back only when year, month,
    // day and minute all match, so the same 07:27 a day or a month earlier does not.
    std::optional<schedule::RingMinute> guard;
    BellPtr due;
  } cases[] = {
      {"unset guard", on_day(2, 7, 27, 10), std::nullopt, bells[0]},
      {"rung in this minute", on_day(2, 7, 27, 10), rang, nullptr},
      {"rung in this minute, its last microsecond", on_day(2, 7, 27, 59, 999999), rang, nullptr},
      {"rung in the minute before", on_day(2, 7, 27, 10), schedule::RingMinute{2026, 3, 2, "07:26"},
       bells[0]},
      {"rung in this minute yesterday", on_day(3, 7, 27, 0), rang, bells[0]},
      {"rung in this minute a month ago", on_day(2, 7, 27, 0), schedule::RingMinute{2026, 2, 2, "07:27"},
       bells[0]},
      {"minute after the bell", on_day(2, 7, 28), std::nullopt, nullptr},
      {"just before the bell", on_day(2, 7, 26, 59, 999999), std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(schedule::due_bell(bells, c.now, c.guard), c.due) << c.what;
  }
}

TEST(DueRule, FirstOfTheRecordsSharingAMinuteWhateverTheirNames) {
  for (const Schedule& bells : {Schedule{bell("A", "09:00"), bell("B", "09:00")},
                                Schedule{bell("Same", "09:00"), bell("Same", "09:00")},
                                Schedule{bell("", "09:00"), bell("B", "09:00")}}) {
    // Compares pointers, which tells the two records named Same apart where a comparison by name
    // could not.
    EXPECT_EQ(schedule::due_bell(bells, on_day(2, 9, 0, 1), std::nullopt), bells[0]);
    // The guard stands for the minute, not for one bell, so once the first record has rung the
    // second one does not take its turn.
    EXPECT_EQ(schedule::due_bell(bells, on_day(2, 9, 0, 2), schedule::RingMinute{2026, 3, 2, "09:00"}),
              nullptr);
  }
}

TEST(BellRecord, MissingOrNonTextMembersReadAsEmpty) {
  // A number, a null and absent members: the accessors return empty text for all of these instead
  // of throwing.
  Bell b(schedule::Json::parse(R"({"name": 12, "time": null, "extra": [1]})"));
  EXPECT_EQ(b.name(), "");
  EXPECT_EQ(b.time(), "");
  EXPECT_EQ(b.audio_file(), "");
  EXPECT_FALSE(b.has_text("type"));
  // The time reads as empty text, which does not parse, so such a record is passed over as any
  // unreadable time is.
  EXPECT_EQ(schedule::current_bell_index({std::make_shared<Bell>(b)}, at(9, 0)), -1);
  b.set_text("name", "Now text");
  // set_text replaces the number in its place, while the null, the unknown extra member and the
  // member order survive the round trip.
  EXPECT_EQ(b.members().dump(), R"({"name":"Now text","time":null,"extra":[1]})");
}

TEST(BellRecord, DefaultsAreFreshCopiesEachTime) {
  Schedule a = schedule::default_schedule();
  Schedule b = schedule::default_schedule();
  ASSERT_EQ(a.size(), 17u);
  // A Schedule holds shared pointers, so copying just the vector would let this change show
  // through in b. default_schedule must build new records on each call, and copy_schedule below
  // must copy the bells themselves.
  a[0]->set_text("name", "Changed");
  EXPECT_EQ(b[0]->name(), "Alert Bell Start");
  Schedule c = schedule::copy_schedule(b);
  c[1]->set_text("time", "01:00");
  EXPECT_EQ(b[1]->time(), "07:30");
  // Two pointers alive at once differ only if each call made its own record.
  EXPECT_NE(schedule::new_bell(), schedule::new_bell());
  // Comparing the dump fixes the member order too, and editable as a JSON boolean, not a text.
  EXPECT_EQ(schedule::new_bell()->members().dump(),
            R"({"name":"New Bell","time":"12:00","endTime":"12:05","audioFile":"bell.mp3","type":"period","editable":true})");
}

TEST(LocalTimeText, FormatsClockAndEnglishDate) {
  LocalTime t = at(7, 5, 9);
  t.year = 2026;
  t.month = 3;
  t.day = 2;
  // Set by hand, because long_date takes the weekday from this field; 1 stands for Monday, which 2
  // March 2026 is.
  t.weekday = 1;
  EXPECT_EQ(t.hh_mm_ss(), "07:05:09");
  EXPECT_EQ(t.hh_mm(), "07:05");
  EXPECT_EQ(t.long_date(), "Monday, March 02, 2026");
}

}  // namespace
