// An unexpected failure in a button's or a timer's handler reaches the operator in
// an "Error" box with its text; a cycle that keeps failing shows one box, not one
// per run.
#include <algorithm>
#include <cstdio>
#include <functional>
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
  tk::Interp interp;
  testing_support::FakeTime time;
  testing_support::ScriptedDialogs dialogs;
  tk::TimerGroup timers(time);
  ui::CountedDialogs counted(dialogs);
  ui::ErrorBoxes boxes(counted, timers);
  interp.on_background_error(
      [&](const std::string& source, const std::string& text) { boxes.report(source, text); });
  ::testing::internal::CaptureStderr();
  for (int run = 1; run <= 5; ++run) {
    interp.report_background_error("clock tick: failed at run " + std::to_string(run), "clock tick");
    time.run_due();
  }
  ASSERT_EQ(dialogs.of_kind("error").size(), 1u);
  EXPECT_EQ(dialogs.asked[0].text, "clock tick: failed at run 1");
  interp.report_background_error("highlight cycle: failed", "highlight cycle");
  time.run_due();
  EXPECT_EQ(dialogs.of_kind("error").size(), 2u) << "another source has its own box";
  interp.background_source_ran("clock tick");
  interp.report_background_error("clock tick: failed at run 6", "clock tick");
  time.run_due();
  EXPECT_EQ(dialogs.of_kind("error").size(), 3u);
  ::testing::internal::GetCapturedStderr();
  interp.on_background_error(nullptr);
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

// ---- Boxes that wait their turn ----

// A box asked for by a timer or by an answer from another thread opens only once no
// box or question is open, one at a time, in the order asked; a key keeps one of a kind.
TEST(ErrorBoxes, BoxesAskedForLaterWaitForEveryOpenBoxAndComeOneAtATimeInOrder) {
  testing_support::FakeTime time;
  testing_support::ScriptedDialogs dialogs;
  tk::TimerGroup timers(time);
  ui::CountedDialogs counted(dialogs);
  ui::ErrorBoxes boxes(counted, timers);
  int depth = 0, deepest = 0;
  size_t asked_inside_question = 0;
  dialogs.while_open([&] {
    deepest = std::max(deepest, ++depth);
    if (dialogs.asked.size() == 1) {
      boxes.warning_later("Missed Bells", "first", "missed");
      boxes.error_later("Settings Not Saved", "second");
      boxes.warning_later("Missed Bells", "again", "missed");  // one of that key is waiting
      boxes.show_later([&] { counted.ask_yes_no("Later Question", "fourth?", tk::Answer::yes); });
      boxes.info_later("Clock", "fifth");
      time.run_due();
      asked_inside_question = dialogs.asked.size();
    }
    --depth;
  });
  dialogs.answer_yes_no(true);
  EXPECT_TRUE(counted.ask_yes_no("Reset System", "Are you sure?", tk::Answer::no)) << "the question keeps its answer";
  EXPECT_EQ(asked_inside_question, 1u) << "nothing opened over the question";
  time.run_due();
  EXPECT_EQ(dialogs.asked,
            (std::vector<AskedBox>{{"yesno", "Reset System", "Are you sure?"},
                                   {"warning", "Missed Bells", "first"},
                                   {"error", "Settings Not Saved", "second"},
                                   {"yesno", "Later Question", "fourth?"},
                                   {"info", "Clock", "fifth"}}));
  EXPECT_EQ(deepest, 1) << "never a box inside another";
  // Shown and closed, the key is free again.
  boxes.warning_later("Missed Bells", "next day", "missed");
  time.run_due();
  EXPECT_EQ(dialogs.asked.back(), (AskedBox{"warning", "Missed Bells", "next day"}));
  EXPECT_EQ(counted.open(), 0);
}

// ---- Sounds that could not play ----

class SoundFailureTest : public ErrorBoxesTest {
 public:
  // For the table's steps below.
  using AppTest::app;
  using AppTest::dialogs;
  using AppTest::dir;
  using AppTest::interp;
  using AppTest::press;
  using AppTest::time;
  using AppTest::toplevels_titled;

  // Bells a minute apart from 08:00, named "Bell 1" on, each with its own file: a
  // missing one, or one that is there and will not play.
  void start_with_failing_bells(int count) {
    schedule::Schedule bells;
    for (int i = 1; i <= count; ++i) {
      const std::string name = "bell" + std::to_string(i) + ".mp3";
      std::string path = (dir / name).string();
      if (i % 2 == 0) {
        path = dir.write(name, "not audio").string();
        audio.broken.insert(path);
      }
      files.push_back(path);
      char start[6];
      std::snprintf(start, sizeof start, "08:%02d", i - 1);
      bells.push_back(std::make_shared<schedule::Bell>("Bell " + std::to_string(i), start, start,
                                                       path, "period"));
    }
    dir.write(schedule::kSettingsFileName, schedule::serialize_settings(bells, "Tolvane"));
    time.set(7, 59, 59, 500000);
    start_app();
    press(app->start_btn);
  }
  // No default bell sound is there to play in the failing sound's place either.
  std::string failure(int bell) const {
    const std::string& path = files.at(static_cast<size_t>(bell - 1));
    char start[6];
    std::snprintf(start, sizeof start, "08:%02d", bell - 1);
    return "Bell " + std::to_string(bell) + " (" + start + ") was not heard: could not play " + path +
           (bell % 2 == 0 ? " (" + std::string(audio::kNotPlayable) + ")" : " (file not found)") +
           ", nor the default bell sound bell.mp3 (file not found)";
  }
  std::vector<std::string> files;
};

// After a weekend with the speaker unplugged, or a folder of sounds gone: one box,
// and once it is closed one box that counts the rest, not a stack of boxes.
TEST_F(SoundFailureTest, SixFailingBellsWithNobodyAnsweringShowOneBoxThenOneCount) {
  start_with_failing_bells(7);
  int depth = 0, deepest = 0;
  std::string clock_during_box, status_during_box;
  size_t asked_during_box = 0;
  dialogs.while_open([&] {
    deepest = std::max(deepest, ++depth);
    if (dialogs.asked.size() == 1) {
      time.advance_ms(5 * 60 * 1000);  // 08:05:00.5: five more bells fail meanwhile
      clock_during_box = text(app->clock_label);
      status_during_box = text(app->status_label);
      asked_during_box = dialogs.asked.size();
    }
    --depth;
  });
  time.advance_ms(1000);  // 08:00:00.5, Bell 1
  EXPECT_EQ(clock_during_box, "08:05:00") << "the clock runs while the box is open";
  EXPECT_EQ(status_during_box, "\xF0\x9F\x94\x87 Bell 6: not heard") << "every bell still rings";
  EXPECT_EQ(asked_during_box, 1u) << "no more boxes while the first is open";
  EXPECT_EQ(dialogs.asked,
            (std::vector<AskedBox>{
                {"error", "Error", failure(1)},
                {"error", "Error",
                 "5 more bells could not play since the last message.\nThe last: " + failure(6)}}));
  EXPECT_EQ(deepest, 1) << "never a box inside another";
  EXPECT_EQ(app->last_ring_minute, testing_support::rung_at("08:05"));

  // Told and closed: the next failure is a box of its own again.
  dialogs.while_open(nullptr);
  time.advance_ms(60 * 1000);  // 08:06:00.5, Bell 7
  ASSERT_EQ(dialogs.asked.size(), 3u);
  EXPECT_EQ(dialogs.asked[2], (AskedBox{"error", "Error", failure(7)}));
}

// What fails while the count's box is open is counted in the box after it; a test
// (the speaker button) that fails meanwhile is counted apart from the bells.
TEST_F(SoundFailureTest, FailuresWhileTheCountIsOpenAreCountedInTheBoxAfterIt) {
  start_with_failing_bells(6);
  const std::string broken_test = dir.write("test.mp3", "not audio").string();
  audio.broken.insert(broken_test);
  app->bells[5]->set_text(schedule::member::audio_file, broken_test);
  app->refresh_bell_list();
  dialogs.while_open([&] {
    if (dialogs.asked.size() == 1) {
      time.advance_ms(60 * 1000);  // Bell 2
    } else if (dialogs.asked.size() == 2) {
      time.advance_ms(2 * 60 * 1000);  // Bells 3 and 4
      // A test's sound whose outcome comes back while the box is open.
      press(tk::Widget(*interp, interp->call_list({"winfo", "children",
                                                   app->bell_frames.at(5).path()}).at(2)));
      time.run_due();
    }
  });
  time.advance_ms(1000);
  EXPECT_EQ(dialogs.asked,
            (std::vector<AskedBox>{
                {"error", "Error", failure(1)},
                {"error", "Error", "1 more bell could not play since the last message:\n" + failure(2)},
                {"error", "Error",
                 "2 more bells and 1 test could not play since the last message.\nThe last: "
                 "Could not play audio: " + std::string(audio::kNotPlayable)}}));
}

// Tk's standard boxes share one answer: a box opened while a question waits could end
// it unanswered. A bell that fails while a question is open is told once it is answered,
// and the question keeps the answer given.
struct QuestionCase {
  const char* title;
  std::function<void(SoundFailureTest&)> ask;      // opens the question
  std::function<void(SoundFailureTest&)> answer;   // scripts its answer
  std::function<bool(SoundFailureTest&)> answered;  // the answer took effect
};

TEST_F(SoundFailureTest, BellFailingWhileAQuestionIsOpenIsToldAfterItsAnswer) {
  auto cell = [](SoundFailureTest& t, size_t row, int grid_row, int column) {
    const std::string r = t.app->bell_settings_frame.children().at(row);
    return tk::Widget(*t.interp, t.interp->call_list({"grid", "slaves", r, "-row",
                                                      std::to_string(grid_row), "-column",
                                                      std::to_string(column)}).at(0));
  };
  const QuestionCase cases[] = {
      {"Reset System", [](SoundFailureTest& t) { t.press(t.app->reset_btn); },
       [](SoundFailureTest& t) { t.dialogs.answer_yes_no(true); },
       [](SoundFailureTest& t) { return t.app->bells.size() == 17 && !t.app->running; }},
      {"Confirm Delete",
       [&](SoundFailureTest& t) {
         t.app->show_settings_window();
         t.press(cell(t, 2, 1, 7));  // Bell 3's Delete
       },
       [](SoundFailureTest& t) { t.dialogs.answer_yes_no(true); },
       [](SoundFailureTest& t) { return t.app->bells.size() == 3 && t.app->bells[2]->name() == "Bell 4"; }},
      {"Unsaved Changes",
       [&](SoundFailureTest& t) {
         t.app->show_settings_window();
         tk::Widget name = cell(t, 0, 0, 2);
         t.interp->call({name.path(), "insert", "end", " typed"});
         t.app->close_settings_window();
       },
       [](SoundFailureTest& t) { t.dialogs.answer_yes_no_cancel(tk::Answer::cancel); },
       [](SoundFailureTest& t) {
         return !t.toplevels_titled("Settings").empty() &&
                t.app->bells[0]->name() == "Bell 1";  // kept open, nothing taken
       }},
      {"File Not Found",
       [](SoundFailureTest& t) {
         t.press(tk::Widget(*t.interp, t.interp->call_list({"winfo", "children",
                                                            t.app->bell_frames.at(2).path()}).at(2)));
         t.time.run_due();
       },
       [](SoundFailureTest& t) {
         t.dialogs.answer_yes_no(true);
         t.dialogs.answer_open_file(t.dir.write("chosen.mp3", "sound").string());
       },
       [](SoundFailureTest& t) {
         return t.app->bells[2]->audio_file() == (t.dir / "chosen.mp3").string();
       }},
  };
  for (const QuestionCase& c : cases) {
    SCOPED_TRACE(c.title);
    app.reset();
    dialogs = testing_support::ScriptedDialogs();
    files.clear();
    start_with_failing_bells(4);
    time.advance_ms(1000);  // 08:00:00.5: Bell 1 fails, its box shown and closed
    ASSERT_EQ(dialogs.asked.size(), 1u);
    dialogs.asked.clear();

    size_t asked_while_open = 0;
    bool inside = false;
    dialogs.while_open([&] {
      if (inside || dialogs.asked.back().title != c.title) return;
      inside = true;
      time.advance_ms(60 * 1000);  // 08:01:00.5: Bell 2 fails while the question waits
      asked_while_open = dialogs.asked.size();
      inside = false;
    });
    c.answer(*this);
    c.ask(*this);
    dialogs.while_open(nullptr);
    time.run_due();
    EXPECT_EQ(asked_while_open, 1u) << "nothing opened over the question";
    EXPECT_TRUE(c.answered(*this)) << "the question kept its answer";
    ASSERT_GE(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked.front().title, c.title);
    // Told once the question had closed; a chosen file's check, answered later, may come after.
    const std::vector<AskedBox> after(dialogs.asked.begin() + 1, dialogs.asked.end());
    EXPECT_NE(std::find(after.begin(), after.end(), AskedBox{"error", "Error", failure(2)}),
              after.end())
        << "told once the question, and what its answer opened, had closed";
  }
}

// The speaker button's question about a missing file, whose answer comes back from the
// file's reading, waits for a box that is open: it is never asked inside it, and is asked
// once however often the button was pressed meanwhile.
TEST_F(SoundFailureTest, FileNotFoundQuestionWaitsForAnOpenBox) {
  start_with_failing_bells(3);
  size_t asked_during_box = 0;
  dialogs.while_open([&] {
    if (dialogs.asked.size() != 1) return;
    for (int i = 0; i < 2; ++i) {
      press(tk::Widget(*interp, interp->call_list({"winfo", "children",
                                                   app->bell_frames.at(2).path()}).at(2)));
      time.run_due();
    }
    asked_during_box = dialogs.asked.size();
  });
  time.advance_ms(1000);  // 08:00:00.5: Bell 1's box
  EXPECT_EQ(asked_during_box, 1u);
  EXPECT_EQ(dialogs.asked,
            (std::vector<AskedBox>{
                {"error", "Error", failure(1)},
                {"yesno", "File Not Found", files[2] + " not found.\nWould you like to upload it?"}}));
}

}  // namespace
