// The bell log: each event's line and its fields whatever text comes in, the bound of
// the two files, a torn last line, a log that cannot be written told once until it
// works again, and the reader's view of the last days.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/utf8_text.hpp"
#include "store/bell_log.hpp"
#include "support/fake_time.hpp"
#include "support/manual_loop.hpp"
#include "support/temp_dir.hpp"

namespace {

using schedule::LocalTime;
using store::LogEntry;
using store::LogEvent;
using store::Stamp;
using testing_support::read_file;
using testing_support::TempDir;

// Builds a time from its parts. The weekday is not set here, so a check on it needs a stamp that
// has come through the parser.
LocalTime at(int year, int month, int day, int hour, int minute, int second = 0) {
  LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// Keeps empty parts, because the field counts below depend on them: "a\t\tb" gives three parts, a
// separator at the end gives an empty last part, and an empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(by, from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

// Counts UTF-8 characters by passing over continuation bytes, those of the form 10xxxxxx. "🔔é" is
// six bytes, two of them lead bytes, so it counts as 2.
std::size_t chars(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// ---- The line ----

TEST(BellLogLine, StampsAreLocalTimeWithTheirOffset) {
  struct Case {
    LocalTime time;
    // Minutes ahead of UTC, negative when behind: -210 is 3 hours 30 minutes behind and is written
    // -0330, while 345 is 5 hours 45 minutes and is written +0545.
    int offset;
    const char* text;
  };
  const Case cases[] = {
      {at(2026, 3, 2, 7, 27, 0), 60, "2026-03-02 07:27:00+0100"},
      {at(2026, 3, 29, 13, 5, 9), 120, "2026-03-29 13:05:09+0200"},
      {at(2026, 1, 1, 0, 0, 0), 0, "2026-01-01 00:00:00+0000"},
      {at(2025, 12, 31, 23, 59, 59), -210, "2025-12-31 23:59:59-0330"},
      {at(2026, 7, 4, 8, 0, 0), 345, "2026-07-04 08:00:00+0545"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store::stamp_text({c.time, c.offset}), c.text);
    // The text is parsed and written out again, so a date, time or offset misread on the way in
    // shows up as a different text.
    const std::optional<Stamp> back = store::parse_stamp_text(c.text);
    // Stops the test here on a refused stamp, since the next lines read through the optional.
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(store::stamp_text(*back), c.text);
    EXPECT_EQ(back->utc_offset_minutes, c.offset);
  }
  // The weekday is not in the text, so the parser has to work it out from the date; Monday counts
  // as 1.
  EXPECT_EQ(store::parse_stamp_text("2026-03-02 07:27:00+0100")->time.weekday, 1) << "a Monday";
  // Each of these departs from a good stamp in one place: no offset, 29 February in a common year,
  // hour 24, minute 60, month 13, a T for the space, a letter in the seconds, and a space where
  // the offset's sign belongs.
  for (const char* bad : {"2026-03-02 07:27:00", "2026-02-29 07:27:00+0100", "2026-03-02 24:00:00+0100",
                          "2026-03-02 07:60:00+0100", "2026-13-02 07:27:00+0100", "2026-03-02T07:27:00+0100",
                          "2026-03-02 07:27:0x+0100", "2026-03-02 07:27:00 0100"}) {
    EXPECT_FALSE(store::parse_stamp_text(bad)) << bad;
  }
  EXPECT_TRUE(store::parse_stamp_text("2028-02-29 07:27:00+0100")) << "a leap day";
}

TEST(BellLogLine, EveryLineIsFourFieldsOfValidUtf8WhateverTheNameHolds) {
  const Stamp stamp{at(2026, 3, 2, 7, 27, 0), 60};
  struct Case {
    const char* label;
    std::string name;
    std::string shown;  // the field as written
  };
  // Tab, line feed and carriage return each become one space, so "Period\n1\r\n" ends in two. The
  // other control bytes and the invalid bytes become U+FFFD, written EF BF BD, one for each bad
  // byte. The length 4 keeps the NUL inside its string, and the literals are split before "b" and
  // "e" because a hex escape would take those letters as further digits.
  const Case cases[] = {
      {"plain", "Alert Bell Start", "Alert Bell Start"},
      {"tab", "Period\t1", "Period 1"},
      {"newline", "Period\n1\r\n", "Period 1  "},
      {"emoji", "Fire drill 🔔🚒", "Fire drill 🔔🚒"},
      {"Arabic", "الحصة الأولى", "الحصة الأولى"},
      {"invalid bytes", std::string("Caf\xC3") + "\xFF" + "e", "Caf\xEF\xBF\xBD\xEF\xBF\xBD" "e"},
      {"NUL and controls", std::string("a\0b\x07", 4), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {"Tcl's surrogate halves", "\xED\xA0\xBD\xED\xB4\x94", std::string(6, '?')},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    // The same text goes in as name and as detail, so both free fields are put through each case.
    const std::string line = store::log_line(stamp, LogEvent::played, c.name, c.name);
    ASSERT_EQ(line.back(), '\n') << c.label;
    // A line feed let through from the name would break one event into two lines, and the reader
    // would take neither as it was meant.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << c.label;
    // The closing newline is taken off first, or it would count as part of the fourth field.
    const std::vector<std::string> fields = split(line.substr(0, line.size() - 1), '\t');
    ASSERT_EQ(fields.size(), 4u) << c.label;
    EXPECT_EQ(fields[0], "2026-03-02 07:27:00+0100");
    EXPECT_EQ(fields[1], "Played");
    // Validity is checked by cleaning the field a second time, which has to leave it as it is.
    EXPECT_EQ(platform::printable_utf8(fields[2]), fields[2]) << c.label << ": valid UTF-8";
    // Six question marks are a marker in the table and not an expected text. For that case the
    // replacement is left open, and the check is just that 0xED, the lead byte of an encoded
    // surrogate, is gone.
    if (c.shown != std::string(6, '?')) {
      EXPECT_EQ(fields[2], c.shown) << c.label;
    } else {
      EXPECT_EQ(fields[2].find("\xED"), std::string::npos) << "no surrogate reaches the file";
    }
    EXPECT_EQ(fields[3], fields[2]) << c.label;
  }
}

TEST(BellLogLine, ALongNameIsCutBetweenCharacters) {
  std::string name;
  // Characters of four and two bytes alternate, so a cut made by counting bytes could land inside
  // one of them.
  for (int i = 0; i < 400; ++i) name += "🔔é";  // 800 characters, 2,400 bytes
  const std::string field = store::log_field(name);
  // The limit counts characters, not bytes, and the ellipsis is counted within it.
  EXPECT_EQ(chars(field), store::kLogFieldChars);
  // The ellipsis takes three bytes in UTF-8, so the last three bytes have to be exactly that
  // character.
  EXPECT_EQ(field.substr(field.size() - 3), "…");
  EXPECT_EQ(platform::printable_utf8(field), field);
  // A name of exactly the limit must not lose its last character to an ellipsis; this is the edge
  // where an off-by-one would show.
  const std::string exact = std::string(store::kLogFieldChars, 'x');
  EXPECT_EQ(store::log_field(exact), exact) << "a name of the limit's length is kept whole";
}

TEST(BellLogLine, EachEventIsWordedOnce) {
  using store::MissCause;
  using store::StopCause;
  struct Case {
    std::string got, expected;
  };
  // Lateness is given in milliseconds and told in whole seconds, rounded down: 1999 reads as 1
  // second and 70400 as 70. At 1000 nothing is added yet. The singular and plural wordings each
  // have a case, and an empty sound file is put into words instead of leaving a bare colon.
  const Case cases[] = {
      {store::started_detail(false), "START pressed"},
      {store::started_detail(true), "resumed after a restart"},
      {store::stopped_detail(StopCause::stop_pressed), "STOP pressed"},
      {store::stopped_detail(StopCause::reset), "RESET"},
      {store::stopped_detail(StopCause::quit), "Tolvane quit"},
      {store::played_detail("alert.mp3", 400), "alert.mp3"},
      {store::played_detail("alert.mp3", 1000), "alert.mp3"},
      {store::played_detail("alert.mp3", 1999), "alert.mp3 (1 second late)"},
      {store::played_detail("worship.mp3", 70400), "worship.mp3 (70 seconds late)"},
      {store::played_detail("quiet.wav", 2500, true), "quiet.wav (2 seconds late) (the sound is silent)"},
      {store::not_played_detail("bell.mp3", "file not found"), "bell.mp3: file not found"},
      {store::not_played_detail("", "no sound output"), "no sound file is set: no sound output"},
      {store::missed_detail("07:27", MissCause::not_running), "due at 07:27: Tolvane was not running"},
      {store::missed_detail("07:30", MissCause::clock_jumped), "due at 07:30: clock jumped"},
      {store::clock_jumped_detail(at(2026, 3, 2, 7, 25, 0), at(2026, 3, 2, 7, 31, 10)),
       "jumped from 07:25:00 to 07:31:10"},
      {store::clock_set_back_detail(at(2026, 3, 3, 0, 0, 5), at(2026, 3, 2, 23, 59, 0)),
       "set back from 2026-03-03 00:00:05 to 2026-03-02 23:59:00"},
      {store::event_text(LogEvent::not_played), "Not played"},
      {store::event_text(LogEvent::missed), "Missed"},
      {store::dropped_note(1), "1 event was not written here: the log's folder did not answer"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// ---- Reading ----

TEST(BellLogReading, LinesReadBackAsWrittenAndLinesOfAnotherFormArePassedOver) {
  const Stamp stamp{at(2026, 3, 2, 7, 27, 0), 60};
  // Four of these eight lines count as entries: the two made by log_line, the one ended by CRLF,
  // and the last one, which lacks its newline but already has its three tabs. The line with an
  // empty event and the one with a field too few are passed over.
  const std::string text =
      store::log_line(stamp, LogEvent::played, "Alert\tBell", "alert.mp3") +
      "2026-03-02 07:2" "\n" +  // cut short by a power cut, then ended by the next append
      "hand-written note\n"
      "2026-03-02 07:28:00+0100\t\tno event\t\n"
      "2026-03-02 07:29:00+0100\tPlayed\tonly two tabs\n" +
      store::log_line(stamp, LogEvent::missed, "الحصة", "due at 07:30: clock jumped") +
      "2026-03-02 07:31:00+0100\tTested\tCRLF\tbell.mp3\r\n" +
      "2026-03-02 07:32:00+0100\tPlayed\tcut\tale";  // the last line, cut short
  const std::vector<LogEntry> entries = store::parse_log(text);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].event, "Played");
  // The tab was turned into a space when the line was written. Left as it was, it would have
  // pushed the rest of the name into the detail field.
  EXPECT_EQ(entries[0].name, "Alert Bell");
  EXPECT_EQ(entries[0].detail, "alert.mp3");
  EXPECT_EQ(entries[0].time, "07:27:00");
  EXPECT_EQ(entries[0].offset, "+0100");
  // Played is an ordinary event; the Missed entry further down is one that warns.
  EXPECT_FALSE(entries[0].warns());
  EXPECT_EQ(entries[1].name, "الحصة");
  EXPECT_TRUE(entries[1].warns());
  // The carriage return belongs to the line's ending and must not stay on the detail.
  EXPECT_EQ(entries[2].detail, "bell.mp3");
  EXPECT_EQ(entries[3].detail, "ale") << "what was written of a cut line is shown";
}

// Makes entries by way of log text and the parser, so recent_days gets them in file order and in
// the form a real read gives. The event, the offset and the detail are the same throughout.
std::vector<LogEntry> entries_on(const std::vector<std::pair<std::string, std::string>>& stamps_and_names) {
  std::string text;
  for (const auto& [stamp, name] : stamps_and_names) text += stamp + "+0100\tPlayed\t" + name + "\tx.mp3\n";
  return store::parse_log(text);
}

TEST(BellLogReading, TheLastSevenDaysNewestFirstByDay) {
  const std::vector<LogEntry> entries = entries_on({
      {"2026-02-20 07:27:00", "too old"},
      {"2026-02-23 23:59:59", "the day before the seven"},
      {"2026-02-24 07:27:00", "first of the seven"},
      {"2026-03-01 07:27:00", "Sunday"},
      {"2026-03-02 07:27:00", "today 1"},
      {"2026-03-02 07:30:00", "today 2"},
      {"2026-03-02 07:20:00", "today 3, after the clock was set back"},
      {"2026-03-01 12:00:00", "Sunday again, the clock set back a day"},
      {"2026-03-05 08:00:00", "a clock set wrong, days ahead"},
  });
  // The seven days include today: counted back from 2 March 2026 they reach 24 February, so an
  // event one second before that midnight is left out. Later dates are not cut off, and the one of
  // 5 March stays in view.
  const store::LogView view = store::recent_days(entries, at(2026, 3, 2, 9, 0));
  std::vector<std::string> shown;
  for (const store::LogDay& day : view.days) {
    shown.push_back("# " + day.heading);
    for (const LogEntry& e : day.entries) shown.push_back(e.name);
  }
  // Within a day the order is the file's order reversed, not the order of the clock times: 07:20
  // stands above 07:30 because it was written later. The Sunday event written after Monday's joins
  // the Sunday heading and does not open a second one.
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "# Thursday, March 05, 2026",
                       "a clock set wrong, days ahead",
                       "# Monday, March 02, 2026",
                       "today 3, after the clock was set back",
                       "today 2",
                       "today 1",
                       "# Sunday, March 01, 2026",
                       "Sunday again, the clock set back a day",
                       "Sunday",
                       "# Tuesday, February 24, 2026",
                       "first of the seven",
                   }));
  // The two events from before the seven days are not counted as left out; the number is about
  // events of the days shown.
  EXPECT_EQ(view.left_out, 0u);
}

TEST(BellLogReading, TheViewKeepsToItsBoundWithTheNewest) {
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 30; ++i) {
    char stamp[32];
    // Bells 0 to 19 fall on 1 March and bells 20 to 29 on 2 March, one a minute from 07:00.
    std::snprintf(stamp, sizeof stamp, "2026-03-0%d 07:%02d:00", 1 + i / 20, i % 20);
    many.push_back({stamp, "bell " + std::to_string(i)});
  }
  // Seven days and at most 12 entries. The bound is used up from the newest: the ten of 2 March,
  // then bells 19 and 18 of 1 March, which leaves 30 - 12 = 18 out.
  const store::LogView view = store::recent_days(entries_on(many), at(2026, 3, 2, 9, 0), 7, 12);
  ASSERT_EQ(view.days.size(), 2u);
  EXPECT_EQ(view.days[0].entries.size(), 10u);
  EXPECT_EQ(view.days[0].entries.front().name, "bell 29");
  ASSERT_EQ(view.days[1].entries.size(), 2u);
  EXPECT_EQ(view.days[1].entries.back().name, "bell 18");
  EXPECT_EQ(view.left_out, 18u);
}

// ---- Writing through the writer ----

class BellLogFiles : public ::testing::Test {
 protected:
  // Records what the log reports about itself. The body runs once the members are all built, so
  // the callbacks can use the list and the counter declared after the log.
  BellLogFiles() {
    log.on_trouble([this](const std::string& why) { failures.push_back(why); },
                   [this] { ++recoveries; });
  }
  // Writes an event and waits until the loop has been told how it went.
  void event(const std::string& name) {
    const std::size_t before = writer.waiting();
    log.write(LogEvent::played, name, "x.mp3");
    // The write is queued and not finished inside the call, so the count of waiting writes has to
    // be up at this point; it comes back down while the loop runs. A failed ASSERT in here leaves
    // this helper, not the test that called it.
    ASSERT_GT(writer.waiting(), before);
    ASSERT_TRUE(loop.run_until([&] { return writer.waiting() == before; }));
  }
  // Reads the two files as one list, oldest event first, so back() is the newest. A read error is
  // dropped here; a test that cares about it calls read_bell_log itself.
  std::vector<LogEntry> entries() {
    return store::read_bell_log(log.path(), log.older_path()).entries;
  }

  // The order of these members matters: the writer is given the loop and the time, and the log is
  // given the writer, the folder and a clock that reads stamp. Each is declared after what it
  // uses, and so is destroyed before it.
  TempDir dir;
  testing_support::ManualLoop loop;
  testing_support::FakeTime time;
  store::FileWriter writer{loop, time};
  Stamp stamp{at(2026, 3, 2, 7, 27, 0), 60};
  // The clock hands back the fixed stamp, which is why the lines expected below carry
  // 07:27:00+0100.
  store::BellLog log{writer, dir.path(), [this] { return stamp; }};
  std::vector<std::string> failures;
  int recoveries = 0;
};

TEST_F(BellLogFiles, EventsAreAppendedBesideTheSettingsFileOneLineEach) {
  // Seven events are queued with no wait between them, so the file also shows that they are
  // written in the order they were made.
  log.started(false);
  log.played("Alert Bell Start", "alert.mp3", 300);
  log.not_played("Worship Start", "worship.mp3", "file not found");
  log.tested("Period 1", "period1.mp3");
  log.missed("Period 2", "08:30", store::MissCause::not_running);
  log.clock_not_synchronised();
  log.stopped(store::StopCause::quit);
  // The file may be read once nothing is waiting; before that, part of the lines could still be on
  // their way.
  ASSERT_TRUE(loop.run_until([&] { return writer.waiting() == 0; }));
  EXPECT_EQ(log.path(), dir / "bell_log.txt");
  // Events that belong to no bell, such as Started and Clock, have an empty name but keep its
  // tabs, so the detail is still the fourth field. A bell 300 ms late is logged without a note of
  // lateness.
  EXPECT_EQ(read_file(dir / "bell_log.txt"),
            "2026-03-02 07:27:00+0100\tStarted\t\tSTART pressed\n"
            "2026-03-02 07:27:00+0100\tPlayed\tAlert Bell Start\talert.mp3\n"
            "2026-03-02 07:27:00+0100\tNot played\tWorship Start\tworship.mp3: file not found\n"
            "2026-03-02 07:27:00+0100\tTested\tPeriod 1\tperiod1.mp3\n"
            "2026-03-02 07:27:00+0100\tMissed\tPeriod 2\tdue at 08:30: Tolvane was not running\n"
            "2026-03-02 07:27:00+0100\tClock\t\tnot synchronised\n"
            "2026-03-02 07:27:00+0100\tStopped\t\tTolvane quit\n");
  EXPECT_TRUE(failures.empty());
}

TEST_F(BellLogFiles, ATornLastLineDoesNotSwallowTheNextEvent) {
  // The file ends in the middle of a stamp with no newline. An append that did not end that line
  // first would join the new event to the torn piece, and the reader would pass over both.
  dir.write("bell_log.txt", "2026-03-02 07:26:00+0100\tStarted\t\tSTART pressed\n2026-03-02 07:27:00+01");
  event("Alert Bell Start");
  const std::vector<LogEntry> read = entries();
  // The torn piece stands on a line of its own and is passed over, which leaves the event before
  // it and the one after it.
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].event, "Started");
  EXPECT_EQ(read[1].name, "Alert Bell Start");
}

TEST_F(BellLogFiles, ALogOfThreeMebibytesIsKeptUnderTheBoundWithItsNewestLines) {
  std::string big;
  int n = 0;
  // Puts the file at three times the bound before the writer touches it, so a single append has to
  // bring it back under.
  while (big.size() < 3 * store::kBellLogFileBytes) {
    big += "2026-03-01 10:00:00+0100\tPlayed\tbell " + std::to_string(n++) + "\tx.mp3\n";
  }
  dir.write("bell_log.txt", big);
  dir.write("bell_log.1.txt", "2026-02-01 10:00:00+0100\tPlayed\tolder still\tx.mp3\n");
  event("the newest");
  const auto size = [&](const char* name) { return std::filesystem::file_size(dir / name); };
  EXPECT_LE(size("bell_log.txt"), store::kBellLogFileBytes);
  EXPECT_LE(size("bell_log.1.txt"), store::kBellLogFileBytes);
  const std::vector<LogEntry> read = entries();
  ASSERT_FALSE(read.empty());
  EXPECT_EQ(read.back().name, "the newest");
  // n has moved one past the last bell written, so n - 1 is the newest line of the old file. It
  // has to come directly before the new event.
  EXPECT_EQ(read[read.size() - 2].name, "bell " + std::to_string(n - 1)) << "the newest of the old kept";

  // A file just under the bound: the events that pass it start the file afresh, and the
  // lines before them are all in the older file.
  std::string almost;
  n = 0;
  // Stops with at most 300 bytes left under the bound. The twenty events that follow take 1,030
  // bytes, so the change of files has to fall among them.
  while (almost.size() < store::kBellLogFileBytes - 300) {
    almost += "2026-03-02 07:00:00+0100\tPlayed\tbell " + std::to_string(n++) + "\tx.mp3\n";
  }
  dir.write("bell_log.txt", almost);
  for (int i = 0; i < 20; ++i) log.write(LogEvent::played, "bell after " + std::to_string(i), "x.mp3");
  ASSERT_TRUE(loop.run_until([&] { return writer.waiting() == 0; }));
  EXPECT_LE(size("bell_log.txt") + size("bell_log.1.txt"), 2 * store::kBellLogFileBytes);
  // The new events come to about 1,000 bytes, so a file under 2,000 shows that the old lines have
  // moved out of it.
  EXPECT_LT(size("bell_log.txt"), 2000u);
  const std::vector<LogEntry> after = entries();
  ASSERT_GE(after.size(), 21u);
  EXPECT_EQ(after.back().name, "bell after 19");
  // The twenty new events have to be the last twenty entries, in order, whichever of the two files
  // each one ended up in.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(after[after.size() - 20 + i].name, "bell after " + std::to_string(i));
  EXPECT_EQ(after[after.size() - 21].name, "bell " + std::to_string(n - 1)) << "no line lost between the files";
  EXPECT_TRUE(failures.empty());
}

// A way a log cannot be written, and how it is mended.
struct Breakage {
  // Serves in failure messages and also as the source of the test's name.
  const char* label;
  // Has to work whether or not a log is already there, since the test breaks the log a second time
  // after a good write.
  std::function<void(const TempDir&)> make;
  std::function<void(const TempDir&)> mend;
  const char* why_has;  // part of the reason told
};

// GoogleTest finds this by the argument's type and prints the label; without it a parameter would
// appear as raw bytes.
void PrintTo(const Breakage& b, std::ostream* os) { *os << b.label; }

class BellLogBroken : public BellLogFiles, public ::testing::WithParamInterface<Breakage> {};

// Goes through the whole cycle of broken, mended and broken again, with three failing events in
// the first stretch to show that the second and third say nothing.
TEST_P(BellLogBroken, IsToldOnceUntilAWriteWorksAgain) {
  const Breakage& b = GetParam();
  b.make(dir);
  event("first");
  event("second");
  event("third");
  ASSERT_EQ(failures.size(), 1u) << b.label << ": once, not once per bell";
  // The reason has to name both the cause and the file, so that whoever is told knows where to
  // look.
  EXPECT_NE(failures[0].find(b.why_has), std::string::npos) << failures[0];
  EXPECT_NE(failures[0].find("bell_log.txt"), std::string::npos) << failures[0];
  EXPECT_TRUE(log.failing());

  b.mend(dir);
  event("mended");
  // The first good write after a failure reports the recovery, once, and ends the failing state.
  EXPECT_EQ(recoveries, 1);
  EXPECT_FALSE(log.failing());
  EXPECT_EQ(entries().back().name, "mended");

  b.make(dir);
  event("broken again");
  // The recovery also cleared the memory of having told, so the same trouble counts as new.
  EXPECT_EQ(failures.size(), 2u) << "told again once it had worked";
}

// remove_all deals with a folder, a FIFO or a plain file alike, and does not fail when nothing is
// there. Both ways of breaking the log start with it, and both are mended by it.
void remove_log(const TempDir& dir) { std::filesystem::remove_all(dir / "bell_log.txt"); }

INSTANTIATE_TEST_SUITE_P(
    Ways, BellLogBroken,
    ::testing::Values(
        Breakage{"a folder named like it",
                 [](const TempDir& d) {
                   // Clears the log left by the "mended" event, or the folder could not take its
                   // name the second time round.
                   remove_log(d);
                   std::filesystem::create_directory(d / "bell_log.txt");
                 },
                 remove_log, "is a folder"},
        Breakage{"a FIFO named like it",
                 [](const TempDir& d) {
                   remove_log(d);
                   // A plain open of a FIFO for writing waits until something opens it for
                   // reading, so a log that did not refuse it would leave event() without an
                   // answer.
                   ASSERT_EQ(mkfifo((d / "bell_log.txt").c_str(), 0644), 0);
                 },
                 remove_log, "is not a regular file"}),
    [](const ::testing::TestParamInfo<Breakage>& info) {
      std::string name;
      // Test names may hold letters, digits and underscores, so "a FIFO named like it" becomes
      // a_FIFO_named_like_it. The cast is needed because isalnum is undefined for a negative char.
      for (const char* c = info.param.label; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST_F(BellLogFiles, AReadOnlyFolderIsToldAndTheLogWorksOnceItIsWritable) {
  {
    // The folder is unwritable for this block alone; it has to be writable again before the
    // "after" event.
    testing_support::UnwritableDir readonly(dir.path());
    event("first");
    event("second");
  }
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("Cannot open " + (dir / "bell_log.txt").string()), std::string::npos)
      << failures[0];
  event("after");
  EXPECT_EQ(recoveries, 1);
}

TEST_F(BellLogFiles, AFullDiskIsToldAndTheLogWorksOnceThereIsRoomAgain) {
  const std::filesystem::path small = dir / "small";
  std::filesystem::create_directory(small);
  // Mounting needs privileges that a test run may not have, and then the test is skipped, not
  // failed.
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "a small file system cannot be mounted here: " << std::strerror(errno);
  }
  // Declared once the mount has worked, so its destructor undoes the mount on every way out, a
  // failed ASSERT included. The log declared after it is destroyed first, and MNT_DETACH takes the
  // mount away even if something still holds it.
  struct Unmount {
    std::filesystem::path p;
    ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
  } unmount{small};
  // A second log on the small file system. It shares the fixture's writer but has its own
  // callbacks, so the fixture's failures and recoveries stay untouched.
  store::BellLog full_log(writer, small, [this] { return stamp; });
  std::vector<std::string> told;
  int worked = 0;
  full_log.on_trouble([&](const std::string& why) { told.push_back(why); }, [&] { ++worked; });
  {
    // Fill it.
    const int fd = ::open((small / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    // Writes whole blocks until one is refused, then single bytes, so that not even a short log
    // line finds room in a part-filled block.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
  }
  // Does the work of event() for the second log; that helper writes to the fixture's own.
  auto write_one = [&](const std::string& name) {
    full_log.write(LogEvent::played, name, "x.mp3");
    ASSERT_TRUE(loop.run_until([&] { return writer.waiting() == 0; }));
  };
  write_one("no room");
  write_one("still none");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("No space left on device"), std::string::npos) << told[0];
  // Removing the filler gives the room back, and the same log object has to carry on without being
  // set up again.
  std::filesystem::remove(small / "filler");
  write_one("room again");
  EXPECT_EQ(worked, 1);
  const std::vector<LogEntry> read =
      store::read_bell_log(full_log.path(), full_log.older_path()).entries;
  ASSERT_FALSE(read.empty());
  // A write that ran out of room may have left part of a line behind, so this event has to start
  // on a new one to be readable.
  EXPECT_EQ(read.back().name, "room again") << "on a line of its own after any part written";
}

TEST_F(BellLogFiles, TheReaderRefusesWhatIsNotARegularFileAndReadsTheRest) {
  ASSERT_EQ(mkfifo((dir / "bell_log.txt").c_str(), 0644), 0);
  dir.write("bell_log.1.txt", "2026-03-02 07:27:00+0100\tPlayed\tolder\tx.mp3\n");
  const store::LogRead read = store::read_bell_log(log.path(), log.older_path());
  // The reader has to refuse the FIFO before waiting on it: a plain open for reading would block
  // until something opened it for writing.
  EXPECT_EQ(read.error, (dir / "bell_log.txt").string() + " is not a regular file");
  // Trouble with one file does not cost the entries of the other, so an error and entries can come
  // back together.
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[0].name, "older");

  std::filesystem::remove(dir / "bell_log.txt");
  std::filesystem::remove(dir / "bell_log.1.txt");
  const store::LogRead none = store::read_bell_log(log.path(), log.older_path());
  EXPECT_EQ(none.error, "") << "no log yet is no error";
  EXPECT_TRUE(none.entries.empty());
}

TEST_F(BellLogFiles, TheReaderAnswersOnTheLoopWithTheView) {
  log.played("Alert Bell Start", "alert.mp3", 0);
  ASSERT_TRUE(loop.run_until([&] { return writer.waiting() == 0; }));
  // The reader is given the folder and works out both file names itself; the paths checked below
  // come from it.
  store::BellLogReader reader(loop, time, dir.path());
  std::vector<store::LogView> views;
  reader.read(at(2026, 3, 2, 9, 0), [&](const store::LogView& v) { views.push_back(v); });
  // The callback runs from the loop and not from read(), so a caller can finish its own work
  // before the answer arrives.
  EXPECT_TRUE(views.empty()) << "never inside the call";
  ASSERT_TRUE(loop.run_until([&] { return !views.empty(); }));
  EXPECT_EQ(views[0].path, dir / "bell_log.txt");
  EXPECT_EQ(views[0].older_path, dir / "bell_log.1.txt");
  ASSERT_EQ(views[0].days.size(), 1u);
  EXPECT_EQ(views[0].days[0].entries.at(0).name, "Alert Bell Start");
  EXPECT_EQ(views[0].error, "");
}

}  // namespace
