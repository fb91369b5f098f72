// A clock the operator can trust, driven with a hand-set clock: a forward jump of the wall
// clock rings the latest bell it passed over and names the rest in one box; START asks the
// sound output, the sleep lock and the clock's synchronisation without waiting, and shows
// an answer only while that START's run goes on.
#include <algorithm>
#include <string>
#include <vector>

#include "support/app_fixture.hpp"
#include "toolkit/text.hpp"

namespace {

using testing_support::AppTest;
using testing_support::AskedBox;

// Runs the application on a clock whose wall time can be stepped apart from its timers, then
// compares what rang and which boxes were shown. Each sound that begins adds a line to rings
// through the audio hook, while the dialogs record the boxes asked for. The jump tests step the
// wall clock and let the next tick find the gap; the START tests hold back or change the replies
// to its questions. A test sets the time first, then calls start_app, and only after that reaches
// through app to its bells, labels and buttons.
class ClockTrustTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    work_in_dir();
    // Every default bell gets a file, since a bell with none would raise an error box, and
    // JumpTable accepts no box but "Missed Bells".
    for (const schedule::BellPtr& b : schedule::default_schedule()) dir.write(b->audio_file(), "x");
    dir.write("x.mp3", "x");
    audio.on_play = [this](const std::string&) {
      // The bell emoji is four bytes in UTF-8 and the space one, so the name starts at byte 5.
      // This relies on the status line being set before the sound is played.
      rings.push_back(time.now().hh_mm_ss() + " " + text(app->status_label).substr(5));  // after "🔔 "
    };
  }
  // Swaps the schedule in memory, so it must come after start_app. The times are kept as written,
  // padded or not, and all the bells share x.mp3, which SetUp has made.
  void use_bells(const std::vector<std::pair<std::string, std::string>>& named) {
    app->bells.clear();
    for (const auto& [name, at] : named) {
      app->bells.push_back(std::make_shared<schedule::Bell>(name, at, "23:59", "x.mp3", "period"));
    }
  }
  std::vector<AskedBox> warnings() const { return dialogs.of_kind("warning"); }
  std::vector<std::string> rings;  // "HH:MM:SS name", the clock's text when the sound began
};

// ---- A forward jump of the clock while running, and while stopped ----

struct Step {
  // run lets the timers fire as time passes, while step_clock moves only the wall clock, so the
  // tick already armed finds the new time. A negative step sets the clock back; stop and start
  // ignore seconds.
  enum Kind { run, step_clock, stop, start } kind;
  std::int64_t seconds = 0;
};

struct JumpCase {
  const char* label;
  int hour, minute, second;  // the program starts, and START is pressed, half a second into it
  std::vector<Step> steps;
  std::vector<std::string> rings;
  std::vector<std::string> boxes;  // the "Missed Bells" boxes' texts
};
// GoogleTest finds this by its name and prints the label when a case fails, instead of the bytes
// of the struct.
void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.label; }

class JumpTable : public ClockTrustTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(JumpTable, RingsAndBoxes) {
  const JumpCase& c = GetParam();
  // Ticks come just after each whole second, so starting on the half keeps whole-second steps
  // clear of them. From 07:26:28.5 a run of 2 sees the ticks of :29 and :30 and ends at
  // 07:26:30.5.
  time.set(c.hour, c.minute, c.second, 500000);
  start_app();
  press(app->start_btn);
  for (const Step& step : c.steps) {
    switch (step.kind) {
      case Step::run: time.advance_ms(step.seconds * 1000); break;
      case Step::step_clock: time.step_wall_clock_ms(step.seconds * 1000); break;
      case Step::stop: press(app->stop_btn); break;
      case Step::start: press(app->start_btn); break;
    }
  }
  EXPECT_EQ(rings, c.rings);
  std::vector<std::string> boxes;
  // Goes through every box asked for, not just the warnings, so an unexpected error box fails the
  // case too.
  for (const AskedBox& box : dialogs.asked) {
    EXPECT_EQ(box.kind + " " + box.title, "warning Missed Bells");
    boxes.push_back(box.text);
  }
  EXPECT_EQ(boxes, c.boxes);
}

// A std::string and not a literal, so that the expected texts can be joined to it with +.
const std::string kDidNotRing = ", so these bells did not ring:";

// The times follow from the steps: 07:26:30.5 plus 280 s is 07:31:10.5, so the next tick shows
// 07:31:11. A box gives the last second ticked before the jump and the first after it. With 800 s
// the clock lands at 07:39:51, nearly ten minutes past 07:30, so both bells are only named. In the
// set-back case the clock passes 07:27 a second time, but that bell has rung, so it neither rings
// nor is listed.
INSTANTIATE_TEST_SUITE_P(
    Jumps, JumpTable,
    ::testing::Values(
        JumpCase{"OverOneBellsMinuteItRingsAtOnceOnce",
                 7, 26, 28,
                 {{Step::run, 2}, {Step::step_clock, 100}, {Step::run, 70}},
                 {"07:28:11 Alert Bell Start"},
                 {}},
        JumpCase{"OverSeveralTheLatestRingsAndTheRestAreNamed",
                 7, 26, 28,
                 {{Step::run, 2}, {Step::step_clock, 280}, {Step::run, 70}},
                 {"07:31:11 Worship Start"},
                 {"The computer's clock jumped from 07:26:30 to 07:31:11" + kDidNotRing +
                  "\n07:27 Alert Bell Start"}},
        JumpCase{"LandingInsideABellsMinuteRingsItOnce",
                 7, 26, 28,
                 {{Step::run, 2}, {Step::step_clock, 60}, {Step::run, 70}},
                 {"07:27:31 Alert Bell Start"},
                 {}},
        JumpCase{"MoreThanFiveMinutesPastTheLastRingsNothingAndNamesThem",
                 7, 26, 28,
                 {{Step::run, 2}, {Step::step_clock, 800}, {Step::run, 200}},
                 {"07:43:00 School Theme"},
                 {"The computer's clock jumped from 07:26:30 to 07:39:51" + kDidNotRing +
                  "\n07:27 Alert Bell Start\n07:30 Worship Start"}},
        JumpCase{"LandingOnABellsMinuteRingsThatOneAndNamesTheRest",
                 7, 26, 28,
                 {{Step::run, 2}, {Step::step_clock, 219}, {Step::run, 70}},
                 {"07:30:10 Worship Start"},
                 {"The computer's clock jumped from 07:26:30 to 07:30:10" + kDidNotRing +
                  "\n07:27 Alert Bell Start"}},
        JumpCase{"WhileStoppedNothingRingsAndNothingIsSaid",
                 7, 26, 28,
                 {{Step::stop}, {Step::run, 2}, {Step::step_clock, 280}, {Step::run, 5},
                  {Step::start}, {Step::run, 60}},
                 {},
                 {}},
        JumpCase{"BetweenStartAndItsFirstTick",
                 7, 26, 28,
                 {{Step::step_clock, 100}, {Step::run, 2}},
                 {"07:28:09 Alert Bell Start"},
                 {}},
        JumpCase{"SetBackAndForwardAgainRingsNoBellTwice",
                 7, 26, 58,
                 {{Step::run, 5}, {Step::step_clock, -25}, {Step::run, 2}, {Step::step_clock, 95},
                  {Step::run, 70}},
                 {"07:27:00 Alert Bell Start"},
                 {}},
        JumpCase{"BackwardIsAsEver",
                 7, 30, 28,
                 {{Step::run, 2}, {Step::step_clock, -240}, {Step::run, 70}},
                 {"07:30:29 Worship Start", "07:27:00 Alert Bell Start"},
                 {}},
        JumpCase{"AnHourForwardAtNightIsAJumpLikeAnyOther",
                 7, 0, 58,
                 {{Step::run, 1}, {Step::step_clock, 3600 - 2}, {Step::run, 3}},
                 {},
                 {"The computer's clock jumped from 07:00:59 to 08:00:58" + kDidNotRing +
                  "\n07:27 Alert Bell Start\n07:30 Worship Start\n07:43 School Theme\n"
                  "07:50 Period 1"}}),
    [](const ::testing::TestParamInfo<JumpCase>& info) { return std::string(info.param.label); });

TEST_F(ClockTrustTest, TheBoxIsShownAfterTheTickThatFoundTheJumpHasRearmed) {
  time.set(7, 26, 28, 500000);
  start_app();
  press(app->start_btn);
  time.advance_ms(2000);
  // Starts at a count no run would give, so the check below fails if the box never opens.
  size_t ticks_armed_during_box = 99;
  std::string clock_during_box;
  // Runs while the box is open, the one moment at which it can be seen whether the tick had
  // already armed its successor.
  dialogs.while_open([&] {
    ticks_armed_during_box = armed_ticks();
    clock_during_box = text(app->clock_label);
  });
  time.step_wall_clock_ms(800 * 1000);
  time.advance_ms(1000);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(ticks_armed_during_box, 1u) << "the box was shown from inside the tick";
  EXPECT_EQ(clock_during_box, "07:39:51");
  // Still one after the box has closed: a second armed tick would mean two clocks running side by
  // side.
  EXPECT_EQ(armed_ticks(), 1u);
}

TEST_F(ClockTrustTest, ManyMissedBellsNameTheFirstTwentyAndCountTheRest) {
  time.set(8, 59, 28, 500000);
  start_app();
  std::vector<std::pair<std::string, std::string>> named;
  for (int i = 0; i < 25; ++i) {
    // The minutes are left unpadded on purpose: the box is expected to repeat a bell's time as it
    // was written, "9:0" and not "09:00".
    named.push_back({"Bell " + std::to_string(i + 1), "9:" + std::to_string(i)});
  }
  use_bells(named);
  press(app->start_btn);
  time.advance_ms(2000);
  time.step_wall_clock_ms(2429 * 1000);  // to 09:39:59.5
  time.advance_ms(1000);
  EXPECT_TRUE(rings.empty()) << "the latest began 15 minutes before";
  std::string want = "The computer's clock jumped from 08:59:30 to 09:40:00" + kDidNotRing;
  for (int i = 0; i < 20; ++i) want += "\n9:" + std::to_string(i) + " Bell " + std::to_string(i + 1);
  // 25 bells passed over less the 20 named leaves 5.
  want += "\nand 5 more";
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0].title, "Missed Bells");
  EXPECT_EQ(warnings()[0].text, want);
}

TEST_F(ClockTrustTest, LongNamesAreElidedAndTheBoxShowsItsLastLineWhole) {
  time.set(8, 59, 28, 500000);
  start_app();
  std::vector<std::pair<std::string, std::string>> named;
  for (int i = 0; i < 10; ++i) {
    // Each name is one letter repeated 200 times, so that a line shows which bell it belongs to.
    // The single digit after "09:0" holds only for up to ten bells.
    named.push_back({std::string(200, static_cast<char>('A' + i)), "09:0" + std::to_string(i)});
  }
  use_bells(named);
  press(app->start_btn);
  time.advance_ms(2000);
  time.step_wall_clock_ms(2429 * 1000);
  time.advance_ms(1000);
  ASSERT_EQ(warnings().size(), 1u);
  const std::string box = warnings()[0].text;
  // Each name as the list shows it, and as many lines as the box shows whole.
  std::string want = "The computer's clock jumped from 08:59:30 to 09:40:00" + kDidNotRing;
  // An elided name is 149 letters and the ellipsis, 150 characters in all. With its line break,
  // time and space a bell takes 157, and three of them with the heading and the closing line come
  // to 565.
  for (int i = 0; i < 3; ++i) {
    want += "\n09:0" + std::to_string(i) + " " + std::string(149, static_cast<char>('A' + i)) + "…";
  }
  want += "\nand 7 more";
  EXPECT_EQ(box, want);
  // size() counts bytes while the limit is in characters, so two bytes are taken off for each of
  // the three ellipses: 571 bytes are 565 characters.
  EXPECT_LE(box.size() - 2 * 3, tk::kMessageChars) << "the box would cut its own text";  // "…" is 3 bytes
}

// Once a jump ends on another day, times alone would be ambiguous, so the heading carries weekday
// and date on both sides. Wednesday's 07:27 bell is a minute old and rings, which is why the list
// opens with 07:30.
TEST_F(ClockTrustTest, AJumpOfDaysNamesTheDates) {
  time.set(13, 40, 0, 500000);
  start_app();
  press(app->start_btn);
  time.advance_ms(1000);
  // Monday 13:40:01 to Wednesday 07:27:59.5.
  time.step_wall_clock_ms(((24 + 17) * 3600LL + 47 * 60 + 58) * 1000 + 500);
  time.advance_ms(1000);
  EXPECT_EQ(rings, std::vector<std::string>{"07:28:00 Alert Bell Start"});
  ASSERT_EQ(warnings().size(), 1u);
  const std::string box = warnings()[0].text;
  // rfind with position 0 tries only the start of the text, so a result of 0 means the box begins
  // with this heading and first bell.
  EXPECT_EQ(box.rfind("The computer's clock jumped from 13:40:01 on Monday, March 02, 2026 to "
                      "07:28:00 on Wednesday, March 04, 2026" + kDidNotRing + "\n07:30 Worship Start\n",
                      0),
            0u)
      << box;
  // Every other bell of the defaults once, at its time, the last of Tuesday's last.
  EXPECT_EQ(std::count(box.begin(), box.end(), '\n'), 16) << box;
  // With sixteen line breaks, one before each bell named, ending on this line also shows that no
  // "and N more" was added.
  const std::string last = "\n13:33 End Bell";
  EXPECT_EQ(box.substr(box.size() - last.size()), last) << box;
}

// ---- What START asks, and when its answers are shown ----

class StartAnswersTest : public ClockTrustTest {
 protected:
  // Holds all three replies, then sets the sound and clock answers to ones that call for a
  // warning. A box missing after answer_all is thus due to the run having ended, not to good news.
  void SetUp() override {
    ClockTrustTest::SetUp();
    audio.hold_problems = true;
    sleep.hold_answers = true;
    clock_sync.hold = true;
    audio.unavailable = "the sound server did not answer";
    clock_sync.answer = sys::ClockSync::off;
  }
  // Releases whatever is held, from however many STARTs. run_due then fires the timers already due
  // without moving the clock, and without it the boxes would not have appeared yet.
  void answer_all() {
    audio.answer_problems();
    sleep.answer();
    clock_sync.answer_all();
    time.run_due();  // the boxes, each from a timer of its own
  }
  std::vector<std::string> warning_titles() const {
    std::vector<std::string> out;
    for (const AskedBox& b : warnings()) out.push_back(b.title);
    return out;
  }
};

TEST_F(StartAnswersTest, StartReturnsAtOnceAndTheClockRunsUntilTheAnswersCome) {
  time.set(7, 0, 0, 900000);
  start_app();
  press(app->start_btn);
  // Held questions prove both halves: START has asked, and press has returned with no reply given.
  EXPECT_EQ(audio.problems_held(), 1u);
  EXPECT_TRUE(sleep.asking);
  EXPECT_EQ(clock_sync.held(), 1u);
  EXPECT_TRUE(dialogs.asked.empty());
  for (const char* second : {"07:00:01", "07:00:02", "07:00:03"}) {
    time.advance_ms(1000);
    EXPECT_EQ(text(app->clock_label), second);
  }
  answer_all();
  EXPECT_EQ(warning_titles(), (std::vector<std::string>{"No Sound", "Clock Not Synchronised"}));
  EXPECT_TRUE(sleep.held);
}

struct AnswerCase {
  const char* label;
  std::vector<std::string> steps;  // start, stop, reset, answer
  // Covers the whole case, not only the last step, so a box shown too early or twice shows up
  // here.
  std::vector<std::string> titles; // the warnings shown
  bool held;                       // the sleep lock afterwards
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.label; }

class AnswerTable : public StartAnswersTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTable, ShownOnlyForTheRunStillGoing) {
  const AnswerCase& c = GetParam();
  time.set(7, 0, 0, 500000);
  start_app();
  for (const std::string& step : c.steps) {
    if (step == "start") press(app->start_btn);
    if (step == "stop") press(app->stop_btn);
    if (step == "reset") {
      // The reply must be set before the press, because RESET asks its yes/no question from within
      // it.
      dialogs.answer_yes_no(true);
      press(app->reset_btn);
    }
    if (step == "answer") answer_all();
  }
  // Compares warnings only, as RESET's own question is a dialog too.
  EXPECT_EQ(warning_titles(), c.titles);
  // A late reply must not leave the computer kept awake: after STOP or RESET the lock is expected
  // to be free even though its answer came afterwards.
  EXPECT_EQ(sleep.held, c.held);
}

// In the fourth case both runs have asked before the single answer, yet one pair of boxes is
// expected. In the last, the first run's replies come after STOP and show nothing, so the one pair
// belongs to the second run.
INSTANTIATE_TEST_SUITE_P(
    Runs, AnswerTable,
    ::testing::Values(
        AnswerCase{"Answered", {"start", "answer"}, {"No Sound", "Clock Not Synchronised"}, true},
        AnswerCase{"StoppedBeforeTheAnswers", {"start", "stop", "answer"}, {}, false},
        AnswerCase{"ResetBeforeTheAnswers", {"start", "reset", "answer"}, {}, false},
        AnswerCase{"StartedAgainBeforeTheAnswersShowsThemOnce",
                   {"start", "stop", "start", "answer"},
                   {"No Sound", "Clock Not Synchronised"},
                   true},
        AnswerCase{"AnsweredAfterStopThenStartedAgain",
                   {"start", "stop", "answer", "start", "answer"},
                   {"No Sound", "Clock Not Synchronised"},
                   true}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.label); });

struct SyncCase {
  const char* label;
  sys::ClockSync sync;   // the answer at START
  // Where no second question is expected this is set to off, which would raise a box if the clock
  // were asked about again after all.
  sys::ClockSync later;  // the answer when asked again, if it is
  int checks;              // how often it is asked in all
  const char* text;        // the "Clock Not Synchronised" box's, or null for none
};
void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.label; }

class ClockSyncTable : public ClockTrustTest, public ::testing::WithParamInterface<SyncCase> {};

// A clock not kept in time is said once; one that is to be synchronised and is not yet
// (as just after the computer starts) is asked about again before anything is said.
TEST_P(ClockSyncTable, OneBoxWhenTheClockIsNotKeptInTime) {
  const SyncCase& c = GetParam();
  clock_sync.answer = c.sync;
  // Three seconds on from 07:26:58.5 take in the 07:27 bell, showing that the schedule runs
  // whatever the answer.
  time.set(7, 26, 58, 500000);
  start_app();
  press(app->start_btn);
  time.advance_ms(3000);
  EXPECT_EQ(rings, std::vector<std::string>{"07:27:00 Alert Bell Start"}) << "the schedule runs all the same";
  EXPECT_EQ(clock_sync.checks, 1);
  const bool asked_again = c.checks > 1;
  std::vector<AskedBox> want;
  if (c.text != nullptr) want.push_back({"warning", "Clock Not Synchronised", c.text});
  // When a second question is due, the first answer must pass without a box, even in the cases
  // that end with one.
  EXPECT_EQ(dialogs.asked, asked_again ? std::vector<AskedBox>{} : want) << "at START";
  // Changed only after the first question has been answered, so just a repeated question can see
  // it.
  clock_sync.answer = c.later;
  // Three seconds have already gone by since START, so a full grace period from here carries the
  // clock past the moment of the second question.
  time.advance_ms(console::kClockSyncGraceMs);
  EXPECT_EQ(clock_sync.checks, c.checks);
  // Compares the full list again, so a box shown at START and repeated later would fail.
  EXPECT_EQ(dialogs.asked, want);
}

// Quoted in full, so a change of wording in the program has to be made here as well.
const char* const kSyncOff =
    "Bells follow this computer's clock, which is not kept in time by a time server: "
    "time synchronisation is off.\n\n"
    "To turn time synchronisation on, run as root:\ntimedatectl set-ntp true\n\n"
    "The schedule runs all the same.";
// Differs from kSyncOff only in the reason given in the middle; the opening and the advice are the
// same.
const char* const kSyncNotYet =
    "Bells follow this computer's clock, which is not kept in time by a time server: "
    "time synchronisation is on, but the clock has not been synchronised yet. Check "
    "that this computer can reach a time server.\n\n"
    "To turn time synchronisation on, run as root:\ntimedatectl set-ntp true\n\n"
    "The schedule runs all the same.";

using sys::ClockSync;
// The box follows the last answer, not the first: not yet and then off gives the text for off,
// while not yet and then unknown says nothing.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClockSyncTable,
    ::testing::Values(
        SyncCase{"Synchronised", ClockSync::synchronised, ClockSync::off, 1, nullptr},
        SyncCase{"NobodyToAsk", ClockSync::unknown, ClockSync::off, 1, nullptr},
        SyncCase{"Off", ClockSync::off, ClockSync::off, 1, kSyncOff},
        SyncCase{"NotYetThenSynchronised", ClockSync::not_yet_synchronised,
                 ClockSync::synchronised, 2, nullptr},
        SyncCase{"NotYetSynchronised", ClockSync::not_yet_synchronised,
                 ClockSync::not_yet_synchronised, 2, kSyncNotYet},
        SyncCase{"NotYetThenOff", ClockSync::not_yet_synchronised, ClockSync::off, 2, kSyncOff},
        SyncCase{"NotYetThenNobodyToAsk", ClockSync::not_yet_synchronised, ClockSync::unknown, 2,
                 nullptr}),
    [](const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.label); });

// STOP before the clock is asked about again: nothing more is asked or said.
TEST_F(ClockTrustTest, NoSecondQuestionAboutTheClockAfterStop) {
  // This is the answer that leads to a second question, so there is one pending for STOP to
  // cancel.
  clock_sync.answer = sys::ClockSync::not_yet_synchronised;
  start_app();
  press(app->start_btn);
  time.advance_ms(3000);
  press(app->stop_btn);
  // Runs a second beyond the whole grace period, so a question still pending would have been asked
  // by now and counted in checks.
  time.advance_ms(console::kClockSyncGraceMs + 1000);
  EXPECT_EQ(clock_sync.checks, 1);
  EXPECT_TRUE(dialogs.asked.empty());
}

}  // namespace
