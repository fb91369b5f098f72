// The main window, the clock tick, START and STOP, and ringing, driven with a hand-set clock.
#include <cstdlib>

#include "support/app_fixture.hpp"

namespace {

using testing_support::AppTest;

class ConsoleTest : public AppTest {
 protected:
  // Audio files for the default schedule, found against the working directory.
  void SetUp() override {
    AppTest::SetUp();
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    AppTest::TearDown();
  }
  // Clock ticks pending. A tick is armed for just after the next whole second;
  // the highlight cycle's 500 ms is outside this range for ticks armed in the
  // first half of a second, as all ticks here are.
  size_t armed_ticks() const {
    return time.pending_due(501, 1000 + schedule::kTickAfterSecondMs + 1).size();
  }
  std::filesystem::path old_cwd_;
};

TEST_F(ConsoleTest, MainWindowAsBuilt) {
  start_app();
  settle();
  EXPECT_EQ(interp->call({"wm", "title", "."}), "Tolvane");
  EXPECT_EQ(interp->call({"winfo", "width", "."}), "1400");
  EXPECT_EQ(interp->call({"winfo", "height", "."}), "800");
  EXPECT_EQ(option(app->root, "-bg"), "#1e1e2e");
  struct Look {
    tk::Widget* widget;
    const char* option;
    const char* value;
  } looks[] = {
      {&app->title_label, "-text", "🔔 Tolvane"},
      {&app->title_label, "-font", "Helvetica 28 bold"},
      {&app->title_label, "-fg", "#00d4ff"},
      {&app->clock_label, "-font", "Courier 42 bold"},
      {&app->clock_label, "-fg", "#00ff88"},
      {&app->date_label, "-font", "Helvetica 12"},
      {&app->status_label, "-text", "System Stopped"},
      {&app->status_label, "-fg", "#ff6b6b"},
      {&app->status_label, "-wraplength", "300"},
      {&app->next_bell_label, "-text", "Next: --"},
      {&app->next_bell_label, "-fg", "#aaaaaa"},
      {&app->start_btn, "-text", "▶ START"},
      {&app->start_btn, "-bg", "#00d98e"},
      {&app->start_btn, "-activebackground", "#00b377"},
      {&app->start_btn, "-state", "normal"},
      {&app->start_btn, "-height", "2"},
      {&app->start_btn, "-cursor", "hand2"},
      {&app->stop_btn, "-text", "⏸ STOP"},
      {&app->stop_btn, "-bg", "#ff6b6b"},
      {&app->stop_btn, "-state", "disabled"},
      {&app->reset_btn, "-text", "🔄 RESET"},
      {&app->reset_btn, "-bg", "#ffa500"},
      {&app->reset_btn, "-font", "Helvetica 11 bold"},
      {&app->settings_btn, "-text", "⚙"},
      {&app->settings_btn, "-bg", "#5d5d7c"},
  };
  for (const Look& l : looks) {
    EXPECT_EQ(option(*l.widget, l.option), l.value) << l.widget->path() << " " << l.option;
  }
  // Header of fixed height 80 at the top, the console panel below it at the left.
  tk::Widget header(*interp, interp->call({"winfo", "parent", app->title_label.path()}));
  EXPECT_EQ(interp->call({"winfo", "height", header.path()}), "80");
  int clock_y = std::stoi(interp->call({"winfo", "rooty", app->clock_label.path()}));
  int list_x = std::stoi(interp->call({"winfo", "rootx", app->bell_canvas.path()}));
  int start_x = std::stoi(interp->call({"winfo", "rootx", app->start_btn.path()}));
  EXPECT_GT(clock_y, 100);
  EXPECT_LT(start_x, list_x);
}

TEST_F(ConsoleTest, ClockAndDateTickWhetherRunningOrNot) {
  time.set(7, 5, 9, 400000);
  start_app();
  EXPECT_EQ(text(app->clock_label), "07:05:09");
  EXPECT_EQ(text(app->date_label), "Monday, March 02, 2026");
  time.advance_ms(1000);
  EXPECT_EQ(text(app->clock_label), "07:05:10");
  EXPECT_EQ(armed_ticks(), 1u) << "exactly one clock tick armed";
  EXPECT_EQ(time.pending_with_delay(500), 1u) << "exactly one highlight cycle armed";
}

TEST_F(ConsoleTest, StartAndStopSwitchStateAndTexts) {
  time.set(7, 0, 0, 500000);
  start_app();
  press(app->start_btn);
  EXPECT_TRUE(app->running);
  EXPECT_EQ(option(app->start_btn, "-state"), "disabled");
  EXPECT_EQ(option(app->stop_btn, "-state"), "normal");
  EXPECT_EQ(text(app->status_label), "System Running");
  EXPECT_EQ(option(app->status_label, "-fg"), "#00ff88");
  EXPECT_EQ(text(app->next_bell_label), "Next: --") << "until the first tick while running";
  time.advance_ms(1000);
  EXPECT_EQ(text(app->next_bell_label), "Next: Alert Bell Start at 07:27");

  press(app->stop_btn);
  EXPECT_FALSE(app->running);
  EXPECT_EQ(option(app->start_btn, "-state"), "normal");
  EXPECT_EQ(option(app->stop_btn, "-state"), "disabled");
  EXPECT_EQ(text(app->status_label), "System Stopped");
  EXPECT_EQ(option(app->status_label, "-fg"), "#ff6b6b");
  EXPECT_EQ(audio.stops, 1);
  EXPECT_EQ(text(app->next_bell_label), "Next: Alert Bell Start at 07:27") << "kept after STOP";
}

TEST_F(ConsoleTest, BellRingsOnceAtItsMinuteWithStatusAndSound) {
  dir.write("alert.mp3", "sound");
  time.set(7, 26, 58, 400000);
  start_app();
  press(app->start_btn);
  time.advance_ms(1000);  // 07:26:59.4
  EXPECT_TRUE(audio.played.empty());
  time.advance_ms(1000);  // 07:27:00.4
  EXPECT_EQ(audio.played, std::vector<std::string>{"alert.mp3"});
  EXPECT_EQ(text(app->status_label), "🔔 Alert Bell Start");
  EXPECT_EQ(option(app->status_label, "-fg"), "#00ff88");
  EXPECT_EQ(app->last_ring_minute, testing_support::rung_at("07:27"));
  EXPECT_EQ(text(app->next_bell_label), "Next: Worship Start at 07:30");
  time.advance_ms(59000);  // the rest of the minute
  EXPECT_EQ(audio.played.size(), 1u);
  EXPECT_EQ(text(app->status_label), "🔔 Alert Bell Start") << "kept after the sound";
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(ConsoleTest, LateStartRingsAtTheNextTick) {
  dir.write("alert.mp3", "sound");
  time.set(7, 27, 40, 200000);
  start_app();
  time.advance_ms(500);
  press(app->start_btn);
  EXPECT_TRUE(audio.played.empty()) << "the first check waits for the tick";
  time.advance_ms(500);
  EXPECT_EQ(audio.played.size(), 1u);
}

TEST_F(ConsoleTest, StopAndStartWithinTheMinuteDoNotRingAgain) {
  dir.write("alert.mp3", "sound");
  time.set(7, 27, 5, 500000);
  start_app();
  press(app->start_btn);
  time.advance_ms(1000);
  ASSERT_EQ(audio.played.size(), 1u);
  press(app->stop_btn);
  press(app->start_btn);
  time.advance_ms(5000);
  EXPECT_EQ(audio.played.size(), 1u);
  EXPECT_EQ(app->last_ring_minute, testing_support::rung_at("07:27")) << "STOP leaves the guard alone";
}

TEST_F(ConsoleTest, NothingRingsWhileStopped) {
  dir.write("alert.mp3", "sound");
  time.set(7, 26, 59, 500000);
  start_app();
  time.advance_ms(5000);
  EXPECT_TRUE(audio.played.empty());
  EXPECT_EQ(text(app->status_label), "System Stopped");
  EXPECT_EQ(text(app->clock_label), "07:27:04");
}

TEST_F(ConsoleTest, MissingAudioFileStillShowsTheBell) {
  time.set(7, 27, 0, 500000);
  start_app();
  press(app->start_btn);
  time.advance_ms(1000);
  EXPECT_TRUE(audio.played.empty());
  EXPECT_EQ(text(app->status_label), "🔔 Alert Bell Start");
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(ConsoleTest, UnplayableFileShowsAnErrorAndTheClockWaitsForTheBox) {
  dir.write("alert.mp3", "not audio");
  audio.broken.insert("alert.mp3");
  time.set(7, 27, 0, 500000);
  start_app();
  press(app->start_btn);
  size_t ticks_armed_during_box = 99;
  dialogs.while_open([&] { ticks_armed_during_box = armed_ticks(); });
  time.advance_ms(1000);
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].kind, "error");
  EXPECT_EQ(dialogs.asked[0].title, "Error");
  EXPECT_EQ(dialogs.asked[0].text, "Could not play alert.mp3");
  EXPECT_EQ(ticks_armed_during_box, 0u) << "the next tick is armed after the box closes";
  EXPECT_EQ(armed_ticks(), 1u);
  time.advance_ms(10000);
  EXPECT_EQ(dialogs.asked.size(), 1u) << "the guard stops a retry in the same minute";
}

TEST_F(ConsoleTest, EditedScheduleIsInForceAtTheNextTick) {
  time.set(9, 59, 59, 500000);
  start_app();
  press(app->start_btn);
  app->bells[5]->set_text("time", "10:00");
  time.advance_ms(1000);
  EXPECT_EQ(text(app->status_label), "🔔 Period 2");
}

TEST_F(ConsoleTest, FaultyToolkitCallInATickDoesNotStopTheClock) {
  time.set(7, 0, 0, 500000);
  start_app();
  press(app->start_btn);
  // A widget gone from under the tick (as when the window is being torn down).
  interp->call({"destroy", app->next_bell_label.path()});
  time.advance_ms(1000);
  EXPECT_EQ(armed_ticks(), 1u) << "the tick re-armed itself";
  time.advance_ms(1000);
  EXPECT_EQ(text(app->clock_label), "07:00:02");
  // Reported, not thrown (the fixture checks that no other error was reported).
  EXPECT_FALSE(interp->take_background_errors().empty());
}

TEST_F(ConsoleTest, WindowIconFromBellIcoWhenPresent) {
  std::string cmd = "convert -size 16x16 xc:red '" + (dir / "bell.ico").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "ImageMagick makes the icon fixture";
  start_app();
  std::vector<std::string> images = interp->call_list({"image", "names"});
  bool found = false;
  for (const std::string& i : images) {
    if (interp->call({"image", "type", i}) == "photo" && interp->call({"image", "width", i}) == "16") {
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(ConsoleTest, BrokenIconIsIgnoredSilently) {
  dir.write("bell.ico", "not an icon");
  start_app();
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_EQ(text(app->status_label), "System Stopped");
}

}  // namespace
