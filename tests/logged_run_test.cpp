// The run as the bell log and the record of the last run tell it: every START, STOP, ring,
// miss and jump of the clock logged line by line; the record kept fresh while the bells
// run; a start that resumes ringing after an end nobody chose names the bells missed
// meanwhile and rings the latest within five minutes; a bell rung in this minute before
// a restart does not ring again; a log that cannot be written costs no bell and is told
// once; "📜 Bell Log" opens the log's window. The real application, its files written
// by the real writer thread into a folder of the test's own.
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "store/bell_log.hpp"
#include "store/run_record.hpp"
#include "support/app_fixture.hpp"

namespace {

using testing_support::AppTest;
using testing_support::AskedBox;
using testing_support::read_file;

// One bell a school might have, in the settings file's form.
std::string bell_json(const std::string& name, const std::string& at, const std::string& file) {
  return "{\"name\": \"" + name + "\", \"time\": \"" + at + "\", \"endTime\": \"23:59\", " +
         "\"audioFile\": \"" + file + "\", \"type\": \"period\", \"editable\": true}";
}

class LoggedRunTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    work_in_dir();
  }

  // The log's lines as "HH:MM:SS<TAB>Event<TAB>name<TAB>detail", each stamp checked to be
  // of the day the fake clock runs on, with the zone's offset then.
  std::vector<std::string> log_lines() {
    settle_files();
    std::vector<std::string> lines;
    if (!std::filesystem::exists(log_path())) return lines;
    const std::string text = read_file(log_path());
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      EXPECT_NE(end, std::string::npos) << "a last line without its line break";
      const std::string line = text.substr(at, end - at);
      at = end == std::string::npos ? text.size() : end + 1;
      const std::optional<store::Stamp> stamp = store::parse_stamp_text(line.substr(0, 24));
      EXPECT_TRUE(stamp) << line;
      if (!stamp) continue;
      EXPECT_EQ(stamp->utc_offset_minutes, store::utc_offset_minutes_at(stamp->time)) << line;
      EXPECT_EQ(line.substr(0, 10), "2026-03-02") << line;
      lines.push_back(line.substr(11, 8) + line.substr(24));
    }
    return lines;
  }
  // The log's lines with their dates, less the stamp's offset, whatever the day.
  std::vector<std::string> read_lines_of_both_days() {
    std::vector<std::string> lines;
    const std::string text = read_file(log_path());
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = text.substr(at, end - at);
      lines.push_back(line.substr(0, 19) + line.substr(24));
    }
    return lines;
  }
  // The record as written now (nothing when there is none that counts).
  std::optional<schedule::LastRun> record() {
    settle_files();
    if (!std::filesystem::exists(record_path())) return std::nullopt;
    return store::parse_last_run(read_file(record_path()));
  }
  void write_record(const std::string& seen, bool bells_running, const char* last_ring = nullptr,
                    const char* last_bell = "") {
    std::string text = "{\"last_running\": \"" + seen + "\", \"bells_running\": " +
                       (bells_running ? "true" : "false") + ", \"last_ring\": ";
    text += last_ring ? "\"" + std::string(last_ring) + "\"" : std::string("null");
    text += ", \"last_bell\": \"" + std::string(last_bell) + "\"}";
    dir.write(store::kRunRecordFileName, text);
  }
  void write_settings(const std::vector<std::string>& bells, bool ringing) {
    std::string text = "{\"bells\": [";
    for (size_t i = 0; i < bells.size(); ++i) text += (i ? ", " : "") + bells[i];
    text += "], \"school_name\": \"Tolvane\", \"ringing\": ";
    text += ringing ? "true}" : "false}";
    dir.write(schedule::kSettingsFileName, text);
  }
  std::vector<AskedBox> titled(const std::string& title) const {
    std::vector<AskedBox> boxes;
    for (const AskedBox& b : dialogs.asked) {
      if (b.title == title) boxes.push_back(b);
    }
    return boxes;
  }
  // Runs the clock to hh:mm:ss of the fake day, a tick at a time.
  void run_to(int hour, int minute, int second, int microsecond = 500000) {
    const schedule::LocalTime now = time.now();
    const std::int64_t from = now.micros_of_day();
    const std::int64_t to = ((hour * 60LL + minute) * 60 + second) * 1000000LL + microsecond;
    ASSERT_GE(to, from);
    time.advance_ms((to - from) / 1000);
  }
  void close_main_window() const {
    const std::string handler = interp->call({"wm", "protocol", ".", "WM_DELETE_WINDOW"});
    ASSERT_FALSE(handler.empty());
    interp->call({handler});
  }
};

TEST_F(LoggedRunTest, ADayIsLoggedLineByLine) {
  dir.write("alert.mp3", "sound");
  dir.write("songs.mp3", "sound");
  // Worship's file is missing; a name with a tab, a line break, an emoji and Arabic.
  time.set(7, 26, 58, 500000);
  start_app();
  app->bells[2]->set_text(schedule::member::name, "Theme\tsong\n🎵 نشيد");
  press(app->start_btn);
  run_to(7, 27, 0);
  run_to(7, 30, 0);
  run_to(7, 43, 0);
  app->test_audio(app->bells[0]);
  time.run_due();
  press(app->stop_btn);
  run_to(7, 50, 0);  // stopped: Period 1 does not ring
  press(app->start_btn);
  dialogs.answer_yes_no(true);
  app->reset_system();
  time.run_due();
  press(app->start_btn);
  dialogs.answer_yes_no(true);  // Quit Tolvane
  close_main_window();
  app.reset();
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                "07:26:58\tStarted\t\tSTART pressed",
                "07:27:00\tPlayed\tAlert Bell Start\talert.mp3",
                "07:30:00\tNot played\tWorship Start\tworship.mp3: file not found",
                "07:43:00\tPlayed\tTheme song 🎵 نشيد\tsongs.mp3",
                "07:43:00\tTested\tAlert Bell Start\talert.mp3",
                "07:43:00\tStopped\t\tSTOP pressed",
                "07:50:00\tStarted\t\tSTART pressed",
                "07:50:00\tStopped\t\tRESET",
                "07:50:00\tStarted\t\tSTART pressed",
                "07:50:00\tStopped\t\tTolvane quit",
            }));
  EXPECT_EQ(audio.played, (std::vector<std::string>{"alert.mp3", "songs.mp3", "alert.mp3"}));
}

TEST_F(LoggedRunTest, APlayedBellSaysHowLateItRang) {
  dir.write("alert.mp3", "sound");
  dir.write("worship.mp3", "sound");
  time.set(7, 27, 40, 0);
  start_app();
  press(app->start_btn);
  time.advance_ms(1000);  // rings at the next tick, 41 seconds into its minute
  run_to(7, 30, 0, 400000);
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "07:27:40\tStarted\t\tSTART pressed",
                             "07:27:41\tPlayed\tAlert Bell Start\talert.mp3 (41 seconds late)",
                             "07:30:00\tPlayed\tWorship Start\tworship.mp3",
                         }));
}

// A bell's file that holds only silence plays as it is (there is nothing surer to play),
// and the log says nobody heard it.
TEST_F(LoggedRunTest, ASilentSoundIsLoggedAsSuch) {
  dir.write("alert.mp3", "sound");
  audio.silent.insert("alert.mp3");
  time.set(7, 26, 59, 0);
  start_app();
  press(app->start_btn);
  run_to(7, 27, 0);
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "07:26:59\tStarted\t\tSTART pressed",
                             "07:27:00\tPlayed\tAlert Bell Start\talert.mp3 (the sound is silent)",
                         }));
  EXPECT_EQ(audio.played, std::vector<std::string>{"alert.mp3"});
}

// Of two bells in one minute the first rings; the other is logged as not played, with why,
// on every day it is passed over, though its box comes once in a run.
TEST_F(LoggedRunTest, ASecondBellInAMinuteIsLoggedAsNotPlayed) {
  dir.write("first.mp3", "sound");
  dir.write("second.mp3", "sound");
  write_settings({bell_json("First Bell", "07:27", "first.mp3"),
                  bell_json("Second Bell", "07:27", "second.mp3")},
                 false);
  time.set(7, 26, 59, 500000);
  start_app();
  press(app->start_btn);
  run_to(7, 27, 0);
  time.advance_ms(24LL * 60 * 60 * 1000);  // the next day's 07:27
  EXPECT_EQ(audio.played, (std::vector<std::string>{"first.mp3", "first.mp3"}));
  settle_files();
  std::vector<std::string> passed_over;
  for (const std::string& line : read_lines_of_both_days()) {
    if (line.find("\tSecond Bell\t") != std::string::npos) passed_over.push_back(line);
  }
  EXPECT_EQ(passed_over,
            (std::vector<std::string>{
                "2026-03-02 07:27:00\tNot played\tSecond Bell\tsecond.mp3: First Bell rings in that "
                "minute, and only one bell rings in a minute",
                "2026-03-03 07:27:00\tNot played\tSecond Bell\tsecond.mp3: First Bell rings in that "
                "minute, and only one bell rings in a minute"}));
}

TEST_F(LoggedRunTest, JumpsOfTheClockAndTheBellsTheyPassedOverAreLogged) {
  dir.write("worship.mp3", "sound");
  time.set(7, 26, 20, 500000);
  start_app();
  press(app->start_btn);
  time.advance_ms(1000);
  time.step_wall_clock_ms(8 * 60 * 1000);  // 07:26:21 to 07:34:21
  time.advance_ms(1000);
  time.step_wall_clock_ms(-3 * 60 * 1000);  // back to 07:31:22
  time.advance_ms(1000);
  time.step_wall_clock_ms(-1500);  // half a second behind the last check: not news
  time.advance_ms(1000);
  const std::vector<std::string> lines = log_lines();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "07:26:20\tStarted\t\tSTART pressed",
                       "07:34:22\tClock\t\tjumped from 07:26:21 to 07:34:22",
                       "07:34:22\tMissed\tAlert Bell Start\tdue at 07:27: clock jumped",
                       "07:34:22\tPlayed\tWorship Start\tworship.mp3 (262 seconds late)",
                       "07:31:23\tClock\t\tset back from 07:34:22 to 07:31:23",
                   }));
  EXPECT_EQ(audio.played, std::vector<std::string>{"worship.mp3"});
  ASSERT_EQ(titled("Missed Bells").size(), 1u);
}

TEST_F(LoggedRunTest, AClockNotSynchronisedIsLogged) {
  clock_sync.answer = sys::ClockSync::off;
  time.set(6, 0, 0, 500000);
  start_app();
  press(app->start_btn);
  time.run_due();
  ASSERT_EQ(titled("Clock Not Synchronised").size(), 1u);
  EXPECT_EQ(log_lines(), (std::vector<std::string>{"06:00:00\tStarted\t\tSTART pressed",
                                                   "06:00:00\tClock\t\tnot synchronised"}));
}

TEST_F(LoggedRunTest, TheRecordIsRefreshedEachMinuteWhileTheBellsRun) {
  dir.write("alert.mp3", "sound");
  time.set(7, 25, 30, 500000);
  start_app();
  EXPECT_FALSE(record()) << "nothing is written before START";
  press(app->start_btn);
  std::optional<schedule::LastRun> r = record();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->bells_running);
  EXPECT_EQ(r->seen.hh_mm_ss(), "07:25:30");
  EXPECT_FALSE(r->last_ring);
  run_to(7, 25, 59);
  EXPECT_EQ(record()->seen.hh_mm_ss(), "07:25:30") << "not rewritten within its minute";
  run_to(7, 26, 0);
  EXPECT_EQ(record()->seen.hh_mm_ss(), "07:26:00") << "at the first tick of each minute";
  run_to(7, 27, 0);
  r = record();
  ASSERT_TRUE(r && r->last_ring);
  EXPECT_EQ(*r->last_ring, testing_support::rung_at("07:27"));
  EXPECT_EQ(r->last_bell, "Alert Bell Start");
  press(app->stop_btn);
  r = record();
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->bells_running);
  run_to(7, 29, 0);
  EXPECT_EQ(record()->seen.hh_mm_ss(), "07:27:00") << "stopped: not refreshed";
}

// A start that resumes ringing after an end nobody chose (the settings file says the
// bells were ringing), with the record the last run left.
struct ResumeCase {
  const char* label;
  bool ringing;                // the settings file's record of whether the bells rang
  const char* seen;            // the record's time; null: no record
  bool bells_running;          // as the record says
  int hour, minute, second;    // the start
  std::vector<std::string> rings;  // the files played at the start's first ticks
  std::string box;             // the "Missed Bells" box's text, or empty: none
  std::vector<std::string> log;    // the log's lines of the start
  bool by_the_due_rule = false;    // rings: at the first tick, not at once
};
void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.label; }

class ResumeAfterDowntime : public LoggedRunTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeAfterDowntime, RingsTheLatestAndNamesTheRest) {
  const ResumeCase& c = GetParam();
  dir.write("first.mp3", "sound");
  dir.write("second.mp3", "sound");
  write_settings({bell_json("First Bell", "07:27", "first.mp3"),
                  bell_json("Second Bell", "07:30", "second.mp3")},
                 c.ringing);
  if (c.seen) write_record(c.seen, c.bells_running);
  time.set(c.hour, c.minute, c.second, 0);
  start_app();
  time.run_due();
  EXPECT_EQ(app->running, c.ringing);
  EXPECT_EQ(audio.played, c.by_the_due_rule ? std::vector<std::string>{} : c.rings) << "at once";
  const std::vector<AskedBox> boxes = titled("Missed Bells");
  if (c.box.empty()) {
    EXPECT_TRUE(boxes.empty()) << boxes.size() << " boxes";
  } else {
    EXPECT_EQ(boxes, (std::vector<AskedBox>{{"warning", "Missed Bells", c.box}}));
  }
  time.advance_ms(3000);  // the next ticks ring nothing more
  EXPECT_EQ(audio.played, c.rings);
  EXPECT_EQ(log_lines(), c.log);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResumeAfterDowntime,
    ::testing::Values(
        ResumeCase{"down from 07:25 to 07:31: the latest rings, the other is named",
                   true, "2026-03-02 07:25:00+0000", true, 7, 31, 10, {"second.mp3"},
                   "Tolvane was not running from 07:25 to 07:31, so these bells did not "
                   "ring:\n07:27 First Bell",
                   {"07:31:10\tStarted\t\tresumed after a restart",
                    "07:31:10\tMissed\tFirst Bell\tdue at 07:27: Tolvane was not running",
                    "07:31:10\tPlayed\tSecond Bell\tsecond.mp3 (70 seconds late)"}},
        ResumeCase{"back at 07:40: both named, nothing late",
                   true, "2026-03-02 07:25:00+0000", true, 7, 40, 0, {},
                   "Tolvane was not running from 07:25 to 07:40, so these bells did not "
                   "ring:\n07:27 First Bell\n07:30 Second Bell",
                   {"07:40:00\tStarted\t\tresumed after a restart",
                    "07:40:00\tMissed\tFirst Bell\tdue at 07:27: Tolvane was not running",
                    "07:40:00\tMissed\tSecond Bell\tdue at 07:30: Tolvane was not running"}},
        ResumeCase{"the record says the bells were stopped: nothing named",
                   true, "2026-03-02 07:25:00+0000", false, 7, 31, 10, {}, "",
                   {"07:31:10\tStarted\t\tresumed after a restart"}},
        ResumeCase{"no record: a first start names nothing",
                   true, nullptr, false, 7, 31, 10, {}, "",
                   {"07:31:10\tStarted\t\tresumed after a restart"}},
        ResumeCase{"stopped before the end: no resume, nothing named",
                   false, "2026-03-02 07:25:00+0000", true, 7, 31, 10, {}, "", {}},
        ResumeCase{"killed the evening before, back before the first bell",
                   true, "2026-03-01 18:00:00+0000", true, 7, 20, 0, {}, "",
                   {"07:20:00\tStarted\t\tresumed after a restart"}},
        ResumeCase{"killed the evening before, back after the first bell",
                   true, "2026-03-01 18:00:00+0000", true, 7, 28, 30, {"first.mp3"}, "",
                   {"07:28:30\tStarted\t\tresumed after a restart",
                    "07:28:30\tPlayed\tFirst Bell\tfirst.mp3 (90 seconds late)"}},
        ResumeCase{"killed before the bell's minute, back within it: it rings once",
                   true, "2026-03-02 07:26:59+0000", true, 7, 27, 10, {"first.mp3"}, "",
                   {"07:27:10\tStarted\t\tresumed after a restart",
                    "07:27:11\tPlayed\tFirst Bell\tfirst.mp3 (11 seconds late)"},
                   true}));

// A bell that rang in this minute before a restart is not played again, whether START is
// resumed or pressed.
TEST_F(LoggedRunTest, ABellRungInThisMinuteBeforeARestartDoesNotRingAgain) {
  for (const bool resumed : {true, false}) {
    SCOPED_TRACE(resumed ? "resumed" : "START pressed");
    app.reset();
    forget_last_run();
    std::filesystem::remove(log_path());
    audio.played.clear();
    dialogs.asked.clear();
    dir.write("first.mp3", "sound");
    write_settings({bell_json("First Bell", "07:28", "first.mp3")}, resumed);
    // Rang at 07:28:00, quit (or killed) at 07:28:05.
    write_record("2026-03-02 07:28:00+0000", resumed, "2026-03-02 07:28", "First Bell");
    time.set(7, 28, 23, 0);
    start_app();
    time.run_due();
    if (!resumed) press(app->start_btn);
    EXPECT_TRUE(app->running);
    time.advance_ms(5000);
    EXPECT_TRUE(audio.played.empty()) << audio.played.size() << " plays";
    EXPECT_TRUE(titled("Missed Bells").empty());
    // Its guard stays in the records this run writes, until a bell rings.
    ASSERT_TRUE(record() && record()->last_ring);
    EXPECT_EQ(*record()->last_ring, testing_support::rung_at("07:28"));
  }
}

TEST_F(LoggedRunTest, ALogThatCannotBeWrittenCostsNoBellAndIsToldOnce) {
  dir.write("alert.mp3", "sound");
  dir.write("worship.mp3", "sound");
  // The log is a folder: no line can be appended.
  std::filesystem::create_directory(log_path());
  time.set(7, 26, 58, 500000);
  start_app();
  press(app->start_btn);
  settle_files();
  time.run_due();
  run_to(7, 27, 0);
  settle_files();
  time.run_due();
  run_to(7, 30, 0);
  settle_files();
  time.run_due();
  EXPECT_EQ(audio.played, (std::vector<std::string>{"alert.mp3", "worship.mp3"}));
  std::vector<AskedBox> boxes = titled("Bell Log Not Written");
  ASSERT_EQ(boxes.size(), 1u) << "once, not once per bell";
  EXPECT_EQ(boxes[0].kind, "warning");
  EXPECT_NE(boxes[0].text.find(log_path().string()), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("The bells ring as before"), std::string::npos) << boxes[0].text;
  EXPECT_TRUE(record() && record()->bells_running) << "the record beside it is written";

  // Once a write works again, the next failure is told again.
  std::filesystem::remove(log_path());
  press(app->stop_btn);
  settle_files();
  EXPECT_EQ(log_lines(), std::vector<std::string>{"07:30:00\tStopped\t\tSTOP pressed"});
  std::filesystem::remove(log_path());
  std::filesystem::create_directory(log_path());
  press(app->start_btn);
  settle_files();
  time.run_due();
  EXPECT_EQ(titled("Bell Log Not Written").size(), 2u);
}

// The log, the record beside it, or both cannot be written: one box, naming the first
// that failed, and every bell rings.
TEST_F(LoggedRunTest, EitherFileThatCannotBeWrittenIsToldInOneBox) {
  struct Case {
    const char* label;
    bool log_blocked, record_blocked;
    std::string box_begins;
    std::filesystem::path names;  // the file the box names
  } cases[] = {
      {"the log", true, false, "Tolvane cannot write its bell log: ", log_path()},
      {"the record", false, true, "Tolvane cannot write its record of when it last ran: ",
       record_path()},
      {"both", true, true, "Tolvane cannot write its bell log: ", log_path()},
  };
  dir.write("alert.mp3", "sound");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    app.reset();
    settle_files();
    std::filesystem::remove_all(log_path());
    std::filesystem::remove_all(record_path());
    dialogs.asked.clear();
    audio.played.clear();
    if (c.log_blocked) std::filesystem::create_directory(log_path());
    if (c.record_blocked) std::filesystem::create_directory(record_path());
    time.set(7, 26, 58, 500000);
    start_app();
    press(app->start_btn);
    settle_files();
    time.run_due();
    run_to(7, 27, 0);
    settle_files();
    time.run_due();
    EXPECT_EQ(audio.played, std::vector<std::string>{"alert.mp3"});
    const std::vector<AskedBox> boxes = titled("Bell Log Not Written");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind(c.box_begins, 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(c.names.string()), std::string::npos) << boxes[0].text;
  }
}

// A folder that stops answering (a share) holds the writer's thread, never START, a tick or
// a bell; after 5 seconds one box says the log is not being written, and what waited is
// written once the folder answers again.
TEST_F(LoggedRunTest, AFolderThatDoesNotAnswerHoldsNoStartTickOrBell) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  };
  auto gate = std::make_shared<Gate>();
  writer_limits.answer_ms = 5000;
  writer_perform = [gate](const store::WriteJob& job) {
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->opened.wait(lock, [&] { return gate->open; });
    lock.unlock();
    return store::perform_write(job);
  };
  dir.write("alert.mp3", "sound");
  time.set(7, 26, 58, 500000);
  start_app();
  press(app->start_btn);
  EXPECT_TRUE(app->running);
  run_to(7, 27, 0);
  EXPECT_EQ(text(app->clock_label), "07:27:00");
  EXPECT_EQ(audio.played, std::vector<std::string>{"alert.mp3"});
  EXPECT_TRUE(titled("Bell Log Not Written").empty()) << "not before 5 seconds";
  run_to(7, 27, 4);
  const std::vector<AskedBox> boxes = titled("Bell Log Not Written");
  ASSERT_EQ(boxes.size(), 1u) << "one box for the log and the record that wait behind it";
  EXPECT_NE(boxes[0].text.find("its folder " + dir.path().string() + " did not answer within 5 seconds"),
            std::string::npos)
      << boxes[0].text;
  EXPECT_EQ(text(app->clock_label), "07:27:04");
  {
    std::lock_guard<std::mutex> lock(gate->mutex);
    gate->open = true;
    gate->opened.notify_all();
  }
  EXPECT_EQ(log_lines(), (std::vector<std::string>{"07:26:58\tStarted\t\tSTART pressed",
                                                   "07:27:00\tPlayed\tAlert Bell Start\talert.mp3"}));
}

TEST_F(LoggedRunTest, BellLogButtonOpensOneWindowOfTheLog) {
  dir.write("alert.mp3", "sound");
  time.set(7, 26, 58, 500000);
  start_app();
  press(app->start_btn);
  run_to(7, 27, 0);
  settle_files();
  app->show_settings_window();
  const std::vector<tk::Widget> settings = toplevels_titled("Settings");
  ASSERT_EQ(settings.size(), 1u);
  press(button(settings[0], "📜 Bell Log"));
  std::vector<tk::Widget> windows = toplevels_titled("Bell Log");
  ASSERT_EQ(windows.size(), 1u);
  std::string list;
  for (const std::string& path : descendants(windows[0].path())) {
    if (interp->call({"winfo", "class", path}) == "Text") list = path;
  }
  ASSERT_FALSE(list.empty());
  auto shown = [&] { return interp->call({list, "get", "1.0", "end - 1 chars"}); };
  ASSERT_TRUE(loop.run_until([&] { return shown().find("Alert Bell Start") != std::string::npos; }))
      << shown();
  EXPECT_NE(shown().find("Monday, March 02, 2026"), std::string::npos) << shown();
  EXPECT_NE(shown().find("START pressed"), std::string::npos) << shown();
  // Pressed again: the one open is brought to the front.
  press(button(settings[0], "📜 Bell Log"));
  EXPECT_EQ(toplevels_titled("Bell Log").size(), 1u);
  // It stays open after the settings window closes.
  app->close_settings_window();
  EXPECT_EQ(toplevels_titled("Bell Log").size(), 1u);
  // Closed, then the program quit: the window is not asked after once "." is gone.
  press(button(windows[0], "✗ Close"));
  EXPECT_TRUE(toplevels_titled("Bell Log").empty());
  dialogs.answer_yes_no(true);  // Quit Tolvane
  close_main_window();
  EXPECT_FALSE(interp->main_window_exists());
  app.reset();
}

}  // namespace
