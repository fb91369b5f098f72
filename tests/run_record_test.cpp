// The record of the last run: its form and what counts as one, when it is written, and
// reading it back off the loop's thread within a bound, as any read that may wait on a
// share (OffLoop).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/run_record.hpp"
#include "support/fake_time.hpp"
#include "support/manual_loop.hpp"
#include "support/temp_dir.hpp"

namespace {

using schedule::LastRun;
using schedule::LocalTime;
using testing_support::read_file;
using testing_support::TempDir;

// Builds a time on a fixed date, 2 March 2026 unless a day is given. The weekday is not set here,
// so a test that needs one must get it from elsewhere, as the parser's result does.
LocalTime at(int hour, int minute, int second = 0, int day = 2) {
  LocalTime t;
  t.year = 2026;
  t.month = 3;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

// The ring minute (07:27) lies after the time seen (07:25:30), so a mix-up of the two fields would
// show. The bell in the name lies outside the 16-bit range, which makes the JSON escape use two
// units.
LastRun sample() {
  LastRun last;
  last.seen = at(7, 25, 30);
  last.bells_running = true;
  last.last_ring = schedule::ring_minute_of(at(7, 27));
  last.last_bell = "Alert Bell Start 🔔";
  return last;
}

TEST(RunRecordForm, IsWrittenAndReadBack) {
  // The second argument is the offset from UTC in minutes: 60 is written as +0100.
  const std::string text = store::serialize_last_run(sample(), 60);
  // The text is compared whole, so key order, indentation and the final newline are part of the
  // form. U+1F514 becomes a surrogate pair: less 0x10000 it is 0xF514, whose upper bits give d83d
  // and lower ten bits dd14.
  EXPECT_EQ(text,
            "{\n"
            "  \"last_running\": \"2026-03-02 07:25:30+0100\",\n"
            "  \"bells_running\": true,\n"
            "  \"last_ring\": \"2026-03-02 07:27\",\n"
            "  \"last_bell\": \"Alert Bell Start \\ud83d\\udd14\"\n"
            "}\n");
  const std::optional<LastRun> back = store::parse_last_run(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->seen.hh_mm_ss(), "07:25:30");
  // The text holds no weekday, so it has to be worked out from the date: 2 March 2026 is a Monday,
  // 1.
  EXPECT_EQ(back->seen.weekday, 1);
  EXPECT_TRUE(back->bells_running);
  ASSERT_TRUE(back->last_ring);
  EXPECT_EQ(*back->last_ring, *sample().last_ring);
  EXPECT_EQ(back->last_bell, "Alert Bell Start 🔔");

  // A record without a ring must still count as whole, and an offset west of UTC must read back
  // too.
  LastRun none;
  none.seen = at(16, 2);
  const std::optional<LastRun> stopped = store::parse_last_run(store::serialize_last_run(none, -300));
  ASSERT_TRUE(stopped);
  EXPECT_FALSE(stopped->bells_running);
  EXPECT_FALSE(stopped->last_ring) << "nothing rang yet";

  // 0xC3 opens a two-byte UTF-8 sequence that never ends. What the name turns into is left open;
  // the record must still parse.
  LastRun bad_name = sample();
  bad_name.last_bell = "Caf\xC3";
  EXPECT_TRUE(store::parse_last_run(store::serialize_last_run(bad_name, 0)))
      << "a name that is not UTF-8 does not stop the record";
}

TEST(RunRecordForm, AnythingButAWholeRecordCountsAsNone) {
  const std::string text = store::serialize_last_run(sample(), 60);
  // Every cut of it (a power cut mid-write, on a file system that does not keep the rename
  // atomic) is no record.
  for (size_t n = 0; n + 1 < text.size(); ++n) {
    // The bound n + 1 < size stops at size - 2 characters, which drops the closing brace. A cut of
    // one character would lose just the last newline and leave complete JSON, so it is not tried.
    EXPECT_FALSE(store::parse_last_run(text.substr(0, n))) << "cut at " << n;
  }
  // Besides text that is no object, these are records with a required key gone, an offset or date
  // missing, a value of the wrong type, or nested arrays under a key the form does not have.
  const char* const others[] = {
      "",
      "[]",
      "null",
      "{}",
      R"({"last_running": "2026-03-02 07:25:30+0100"})",
      R"({"last_running": "2026-03-02 07:25:30", "bells_running": true})",
      R"({"last_running": "2026-03-02 07:25:30+0100", "bells_running": "yes"})",
      R"({"last_running": "2026-03-02 07:25:30+0100", "bells_running": true, "last_ring": "07:27"})",
      R"({"last_running": "2026-03-02 07:25:30+0100", "bells_running": true, "last_ring": 7})",
      R"({"last_running": "2026-03-02 07:25:30+0100", "bells_running": true, "last_bell": []})",
      R"({"last_running": "2026-03-02 07:25:30+0100", "bells_running": true, "x": [[[]]]})",
  };
  for (const char* other : others) EXPECT_FALSE(store::parse_last_run(other)) << other;
  // The brackets balance, so the text cannot be refused as merely cut short. A parser that
  // recursed once per level could run out of stack here.
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(store::parse_last_run(deep)) << "deep nesting is not even parsed";
}

class RunRecordFiles : public ::testing::Test {
 protected:
  // The record's text once every write asked for is done.
  std::string written() {
    // Writes are finished through the loop, so it has to run before the file is read; otherwise a
    // test could see the previous record.
    EXPECT_TRUE(loop.run_until([&] { return writer.waiting() == 0; }));
    return read_file(dir / store::kRunRecordFileName);
  }
  std::optional<LastRun> on_disk() { return store::parse_last_run(written()); }

  // Members are built in this order and destroyed in reverse: the writer needs the loop, the time
  // and the counter, and the record needs the writer.
  TempDir dir;
  testing_support::ManualLoop loop;
  testing_support::FakeTime time;
  std::atomic<int> writes{0};
  // Counts a job before doing the real write, so a write that fails is counted as well.
  store::FileWriter writer{loop, time, {}, [this](const store::WriteJob& job) {
                             ++writes;
                             return store::perform_write(job);
                           }};
  store::RunRecord record{writer, loop, time, dir.path(), [](const LocalTime&) { return 60; }};
};

TEST_F(RunRecordFiles, IsWrittenAtStartEachMinuteEachRingAndStop) {
  EXPECT_EQ(record.path(), dir / "bell_last_run.json");
  record.started(at(7, 25, 0));
  std::optional<LastRun> last = on_disk();
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->bells_running);
  EXPECT_EQ(last->seen.hh_mm_ss(), "07:25:00");
  EXPECT_EQ(writes.load(), 1);

  // 59 ticks within 07:25, the minute already recorded. Waiting for the writer afterwards gives a
  // surplus write the chance to be counted.
  for (int s = 1; s < 60; ++s) record.tick(at(7, 25, s));
  written();
  EXPECT_EQ(writes.load(), 1) << "not again within the minute";
  record.tick(at(7, 26, 0));
  EXPECT_EQ(on_disk()->seen.hh_mm_ss(), "07:26:00");
  EXPECT_EQ(writes.load(), 2);

  record.rang("Alert Bell Start", schedule::ring_minute_of(at(7, 27)), at(7, 27, 0));
  last = on_disk();
  ASSERT_TRUE(last->last_ring);
  EXPECT_EQ(last->last_ring->hh_mm, "07:27");
  EXPECT_EQ(last->last_bell, "Alert Bell Start");
  // The ring at 07:27:00 made the third write, so a tick one second later adds none.
  record.tick(at(7, 27, 1));
  written();
  EXPECT_EQ(writes.load(), 3) << "the ring's record is this minute's";

  record.stopped(at(7, 27, 30));
  last = on_disk();
  EXPECT_FALSE(last->bells_running);
  EXPECT_EQ(last->last_ring->hh_mm, "07:27") << "the guard stays for a START in this minute";
  record.tick(at(7, 28, 0));
  written();
  EXPECT_EQ(writes.load(), 4) << "nothing is refreshed while the bells are stopped";
}

TEST_F(RunRecordFiles, LoadingReadsWhatTheLastRunLeftAndKeepsItsGuard) {
  std::vector<store::RunRecordLoad> loads;
  // The answer comes through the loop, so the helper waits for it. The list is emptied afterwards,
  // or the next call would take the old answer for its own.
  auto load = [&] {
    record.load([&](const store::RunRecordLoad& l) { loads.push_back(l); });
    EXPECT_TRUE(loop.run_until([&] { return !loads.empty(); }));
    store::RunRecordLoad l = loads.back();
    loads.clear();
    return l;
  };
  store::RunRecordLoad l = load();
  EXPECT_FALSE(l.last) << "a first start";
  // A missing file is no trouble: no record and no message, unlike the unreadable files below.
  EXPECT_EQ(l.problem, "");

  dir.write(store::kRunRecordFileName, store::serialize_last_run(sample(), 60));
  l = load();
  ASSERT_TRUE(l.last);
  EXPECT_EQ(l.last->last_bell, "Alert Bell Start 🔔");
  // This run's records carry the last run's guard until a bell rings.
  record.started(at(7, 27, 20));
  // No bell has rung through this record object, so the 07:27 can come just from what was loaded.
  std::optional<LastRun> last = on_disk();
  ASSERT_TRUE(last->last_ring);
  EXPECT_EQ(last->last_ring->hh_mm, "07:27");

  dir.write(store::kRunRecordFileName, "{\n  \"last_running\": \"2026-03-02 07:2");
  l = load();
  EXPECT_FALSE(l.last);
  EXPECT_NE(l.problem.find("does not hold a whole record"), std::string::npos) << l.problem;

  std::filesystem::remove(dir / store::kRunRecordFileName);
  // Opening a FIFO for reading normally blocks until a writer appears, so the load must refuse it
  // by its kind. The old file is removed first because mkfifo fails on an existing path.
  ASSERT_EQ(mkfifo((dir / store::kRunRecordFileName).c_str(), 0644), 0);
  l = load();
  EXPECT_FALSE(l.last);
  EXPECT_NE(l.problem.find("is not a regular file"), std::string::npos) << l.problem;

  std::filesystem::remove(dir / store::kRunRecordFileName);
  // One byte over the limit. Blanks would fail as a record anyway, so the message is what shows
  // that the size was the reason.
  dir.write(store::kRunRecordFileName, std::string(store::kRunRecordMaxBytes + 1, ' '));
  l = load();
  EXPECT_FALSE(l.last);
  EXPECT_NE(l.problem.find("is larger than 64 KiB"), std::string::npos) << l.problem;
}

TEST_F(RunRecordFiles, AFailedWriteIsToldOnceUntilOneWorks) {
  std::vector<std::string> failures;
  int worked = 0;
  record.on_trouble([&](const std::string& why) { failures.push_back(why); }, [&] { ++worked; });
  // A directory in the file's place makes the writes fail, even for root, whom permission bits
  // would not stop.
  std::filesystem::create_directory(dir / store::kRunRecordFileName);
  record.started(at(7, 0));
  record.tick(at(7, 1));
  written();
  // Another failure after the first has been dealt with: it must not be told again.
  record.tick(at(7, 2));
  EXPECT_TRUE(loop.run_until([&] { return writer.waiting() == 0; }));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("bell_last_run.json"), std::string::npos) << failures[0];
  std::filesystem::remove(dir / store::kRunRecordFileName);
  // With the path free, a tick in a new minute brings the write that works, and the success
  // callback runs once.
  record.tick(at(7, 3));
  EXPECT_TRUE(on_disk());
  EXPECT_EQ(worked, 1);
}

// ---- Bounded reads off the loop ----

class Gate {
 public:
  // Once open, the gate stays open: later callers pass straight through.
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Counts the arrival before waiting, and the count never goes down, so it tells how many ever
  // came in. Both kinds of waiter share one condition variable, hence notify_all.
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++held_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  // Waits in real time, not the test's fake time, and returns false after 20 seconds instead of
  // hanging the test.
  bool wait_until_held(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return held_ >= n; });
  }
  int held() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int held_ = 0;
};

TEST(OffLoop, AStalledReadIsAnsweredWithinItsBoundAndHoldsOneThread) {
  testing_support::ManualLoop loop;
  testing_support::FakeTime time;
  auto gate = std::make_shared<Gate>();
  std::vector<std::string> answers;
  {
    // The bound is 5000 ms of fake time. The function turns a failure into an answer, so callers
    // get a string either way.
    store::OffLoop<std::string> reads(loop, time, 5000, [](const std::string& why, bool timed_out) {
      return std::string(timed_out ? "timed out: " : "failed: ") + why;
    });
    auto stalled = [gate] {
      gate->pass();
      return std::string("read");
    };
    reads.request(stalled, [&](const std::string& a) { answers.push_back("first " + a); });
    // Time may move on only when the read is really stuck in its thread.
    ASSERT_TRUE(gate->wait_until_held(1));
    time.advance_ms(2000);
    reads.request(stalled, [&](const std::string& a) { answers.push_back("second " + a); });
    // The clock is at 5000: the first request has reached its bound, while the second, made at
    // 2000, has waited 3000. It runs out at 7000, after the next step.
    time.advance_ms(3000);
    loop.run_pending();
    EXPECT_EQ(answers, (std::vector<std::string>{"first timed out: not answering"}));
    time.advance_ms(2000);
    loop.run_pending();
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_EQ(gate->held(), 1) << "the second request waited for the first's thread";

    gate->open();
    ASSERT_TRUE(loop.run_until([&] { return !reads.at_work(); }));
    EXPECT_EQ(answers.size(), 2u) << "a late answer goes to nobody who was told already";
    reads.request([] { return std::string("again"); }, [&](const std::string& a) { answers.push_back(a); });
    ASSERT_TRUE(loop.run_until([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers.back(), "again");

    // An exception from the read must arrive as an answer, not escape from its thread.
    reads.request([]() -> std::string { throw std::runtime_error("no memory"); },
                  [&](const std::string& a) { answers.push_back(a); });
    ASSERT_TRUE(loop.run_until([&] { return answers.size() == 4; }));
    EXPECT_EQ(answers.back(), "failed: no memory");

    auto late = std::make_shared<Gate>();
    reads.request([late] { late->pass(); return std::string("too late"); },
                  [&](const std::string& a) { answers.push_back(a); });
    ASSERT_TRUE(late->wait_until_held(1));
    late->open();  // answers after the owner is gone
  }
  // The condition is never true, so this simply runs the loop for 200 ms, giving a late answer the
  // chance to turn up. The count must stay at four.
  loop.run_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(answers.size(), 4u);
}

}  // namespace
