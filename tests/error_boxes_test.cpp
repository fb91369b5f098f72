// An unexpected failure in a button's or a timer's handler reaches the operator in
// an "Error" box with its text; a cycle that keeps failing shows one box, not one
// per run.
#include <algorithm>
#include <string>
#include <vector>

#include "support/app_fixture.hpp"

namespace {

using testing_support::AppTest;
using testing_support::AskedBox;

class ErrorBoxesTest : public AppTest {
 protected:
  // The boxes are shown from a timer of their own, due at once.
  std::vector<AskedBox> boxes_shown() {
    time.run_due();
    return dialogs.of_kind("error");
  }

  static bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
};

TEST_F(ErrorBoxesTest, FailingButtonShowsItsFailureAtEveryPress) {
  start_app();
  // A widget gone from under the START action.
  const std::string status = app->status_label.path();
  interp->call({"destroy", status});
  press(app->start_btn);
  std::vector<AskedBox> boxes = boxes_shown();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_TRUE(contains(boxes[0].text, "START: ")) << boxes[0].text;
  EXPECT_TRUE(contains(boxes[0].text, status)) << boxes[0].text;
  // Pressed again (START disabled itself before it failed), the operator is told again.
  app->start_btn.configure({"-state", "normal"});
  press(app->start_btn);
  boxes = boxes_shown();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], boxes[0]);
  EXPECT_EQ(interp->take_background_errors().size(), 2u) << "each still written to standard error";
}

TEST_F(ErrorBoxesTest, FailingClockTickShowsOneBoxAndKeepsTicking) {
  time.set(7, 0, 0, 500000);
  start_app();
  press(app->start_btn);
  interp->call({"destroy", app->next_bell_label.path()});
  // While the box is open the clock goes on: the box is not shown from inside the tick.
  std::string clock_while_open;
  dialogs.while_open([&] {
    time.advance_ms(3000);
    clock_while_open = text(app->clock_label);
  });
  time.advance_ms(1000);
  std::vector<AskedBox> boxes = boxes_shown();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_TRUE(contains(boxes[0].text, "clock tick: ")) << boxes[0].text;
  EXPECT_EQ(clock_while_open, "07:00:04");
  dialogs.while_open(nullptr);
  // Ten more failing ticks: no further box.
  time.advance_ms(10000);
  EXPECT_EQ(boxes_shown().size(), 1u);
  EXPECT_EQ(text(app->clock_label), "07:00:14");
  // Once a tick has run through, the same failure is news again.
  press(app->stop_btn);
  time.advance_ms(1000);
  EXPECT_EQ(boxes_shown().size(), 1u);
  press(app->start_btn);
  time.advance_ms(1000);
  EXPECT_EQ(boxes_shown().size(), 2u);
  EXPECT_FALSE(interp->take_background_errors().empty());
}

// Standard error, like the boxes, hears of a failing cycle once, not once a run, until
// the cycle has run through again.
TEST_F(ErrorBoxesTest, FailingCycleIsWrittenToStandardErrorOnceUntilItRunsThrough) {
  auto written = [](const std::string& err) {
    size_t lines = 0;
    for (size_t at = err.find("tolvane: clock tick: "); at != std::string::npos;
         at = err.find("tolvane: clock tick: ", at + 1)) {
      ++lines;
    }
    return lines;
  };
  time.set(7, 0, 0, 500000);
  start_app();
  press(app->start_btn);
  interp->call({"destroy", app->next_bell_label.path()});
  ::testing::internal::CaptureStderr();
  time.advance_ms(60000);  // a minute of failing ticks
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(written(err), 1u) << err;

  // A tick that runs through (stopped, it does not reach the missing label), then
  // failing again: written once more.
  ::testing::internal::CaptureStderr();
  press(app->stop_btn);
  time.advance_ms(1000);
  press(app->start_btn);
  time.advance_ms(30000);
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(written(err), 1u) << err;
  EXPECT_EQ(boxes_shown().size(), 2u);
  interp->take_background_errors();
}

// However long handlers keep failing, the program keeps only the latest of their errors.
TEST(BackgroundErrors, OnlyTheLatestAreKept) {
  tk::Interp interp;
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 5000; ++i) {
    interp.report_background_error("failure " + std::to_string(i), "source " + std::to_string(i % 7));
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::vector<std::string>& kept = interp.background_errors();
  ASSERT_EQ(kept.size(), tk::Interp::kKeptBackgroundErrors);
  EXPECT_EQ(kept.front(), "failure " + std::to_string(5000 - tk::Interp::kKeptBackgroundErrors));
  EXPECT_EQ(kept.back(), "failure 4999");
  // Seven sources, none run cleanly since: seven lines.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 7) << err;
  EXPECT_EQ(err.rfind("tolvane: failure 0\n", 0), 0u) << err;
  interp.background_source_ran("source 3");
  ::testing::internal::CaptureStderr();
  interp.report_background_error("failure again", "source 3");
  interp.report_background_error("failure again", "source 4");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tolvane: failure again\n");
  interp.take_background_errors();
}

TEST_F(ErrorBoxesTest, FailuresWhileABoxIsOpenWaitTheirTurnOneBoxAtATime) {
  time.set(7, 0, 0, 500000);
  start_app();
  press(app->start_btn);
  interp->call({"destroy", app->next_bell_label.path()});
  const std::string status = app->status_label.path();
  int open = 0, most_open = 0;
  dialogs.while_open([&] {
    ++open;
    most_open = std::max(most_open, open);
    // A button fails while the tick's box is open; its box comes after.
    if (dialogs.asked.size() == 1) {
      interp->call({"destroy", status});
      press(app->stop_btn);
      time.run_due();
    }
    --open;
  });
  time.advance_ms(1000);
  std::vector<AskedBox> boxes = boxes_shown();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(contains(boxes[0].text, "clock tick: ")) << boxes[0].text;
  EXPECT_TRUE(contains(boxes[1].text, "STOP: ")) << boxes[1].text;
  EXPECT_EQ(most_open, 1) << "never a box inside another";
  interp->take_background_errors();
}

// A cycle whose failure reads differently at each run (a time, a row's path in it)
// is still one failing cycle: one box until it has run through again.
TEST(ErrorBoxes, CycleFailingWithAnotherTextEachRunShowsOneBoxUntilItRunsThrough) {
  testing_support::FakeTime time;
  testing_support::ScriptedDialogs dialogs;
  console::TimerGroup timers(time);
  console::ErrorBoxes boxes(dialogs, timers);
  for (int run = 1; run <= 5; ++run) {
    boxes.report("clock tick", "clock tick: failed at run " + std::to_string(run));
    time.run_due();
  }
  ASSERT_EQ(dialogs.of_kind("error").size(), 1u);
  EXPECT_EQ(dialogs.asked[0].text, "clock tick: failed at run 1");
  boxes.report("highlight cycle", "highlight cycle: failed");
  time.run_due();
  EXPECT_EQ(dialogs.of_kind("error").size(), 2u) << "another source has its own box";
  boxes.forget("clock tick");
  boxes.report("clock tick", "clock tick: failed at run 6");
  time.run_due();
  EXPECT_EQ(dialogs.of_kind("error").size(), 3u);
}

// An error in a toolkit script's own timer (Tk's background error) is shown too,
// once for each distinct failure.
TEST_F(ErrorBoxesTest, ToolkitBackgroundErrorIsShownOncePerDistinctFailure) {
  start_app();
  for (const char* script : {"error {disk on fire}", "error {disk on fire}", "error {other}"}) {
    interp->call({"after", "0", script});
    ASSERT_TRUE(settle_until([&] { return interp->background_errors().size() > 0; }));
    interp->take_background_errors();
    time.run_due();
  }
  std::vector<AskedBox> boxes = boxes_shown();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(boxes[0].text, "disk on fire");
  EXPECT_EQ(boxes[1].text, "other");
}

}  // namespace
