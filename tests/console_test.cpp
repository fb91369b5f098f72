// The main window, the clock tick, START and STOP, and ringing, driven with a hand-set clock.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <vector>

#include "support/app_fixture.hpp"
// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xatom.h>
#include <tk.h>
// Tk's own display record, to clear the default icon it keeps there.
#include <tkInt.h>

namespace {

using testing_support::AppTest;

class ConsoleTest : public AppTest {
 protected:
  // Audio files for the default schedule, found against the working directory.
  void SetUp() override {
    AppTest::SetUp();
    forget_default_icon();
    work_in_dir();
  }
  // Tk keeps the default icon (wm iconphoto -default) in its record of the display,
  // which stays open, icon and all, for the life of the process: each case starts
  // without one, as the program does.
  void forget_default_icon() {
    TkDisplay* display = TkGetDisplay(Tk_Display(Tk_MainWindow(interp->raw())));
    ASSERT_NE(display, nullptr);
    if (display->iconDataPtr != nullptr) ckfree(display->iconDataPtr);
    display->iconDataPtr = nullptr;
    display->iconDataSize = 0;
  }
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

// The output is made ready at the tick one second before a bell's minute, and at no
// other tick: so the bell does not wait for it to open, or to close after a sound.
TEST_F(ConsoleTest, OutputIsMadeReadyASecondBeforeABellsMinute) {
  struct Case {
    const char* label;
    int hour, minute;
    bool running;
    bool ready;  // asked to be made ready at hour:minute:59
  } cases[] = {
      {"before Alert Bell Start", 7, 26, true, true},
      {"no bell at 07:28", 7, 27, true, false},
      {"before Worship Start", 7, 29, true, true},
      {"stopped, before Songs", 7, 42, false, false},
      {"after the day's last bell", 13, 33, true, false},
  };
  dir.write("alert.mp3", "sound");
  time.set(7, 0, 0);
  start_app();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.running != app->running) press(c.running ? app->start_btn : app->stop_btn);
    time.set(c.hour, c.minute, 57, 500000);
    time.advance_ms(1000);  // the tick at :58
    const int opens = audio.opens;
    time.advance_ms(1000);  // the tick at :59
    ASSERT_EQ(text(app->clock_label).substr(6), "59");
    EXPECT_EQ(audio.opens, opens + (c.ready ? 1 : 0));
    time.advance_ms(1000);  // the minute's first tick
    EXPECT_EQ(audio.opens, opens + (c.ready ? 1 : 0));
  }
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

// A file deleted, renamed or on a USB stick taken out, and no default bell sound to play
// instead: the bell is not heard, the operator is told so in a box, the status line says
// so in red until the next bell rings, and the clock and later bells go on.
TEST_F(ConsoleTest, MissingAudioFileIsToldAndShownUntilTheNextBellRings) {
  dir.write("worship.mp3", "sound");
  time.set(7, 27, 0, 500000);
  start_app();
  press(app->start_btn);
  std::string clock_during_box;
  dialogs.while_open([&] {
    time.advance_ms(3000);
    clock_during_box = text(app->clock_label);
  });
  time.advance_ms(1000);
  EXPECT_TRUE(audio.played.empty());
  EXPECT_EQ(text(app->status_label), "🔇 Alert Bell Start: not heard");
  EXPECT_EQ(option(app->status_label, "-fg"), console::palette::danger);
  EXPECT_EQ(dialogs.asked, (std::vector<testing_support::AskedBox>{
                               {"error", "Error",
                                "Alert Bell Start (07:27) was not heard: could not play alert.mp3 "
                                "(file not found), nor the default bell sound bell.mp3 (file not "
                                "found)"}}));
  EXPECT_EQ(clock_during_box, "07:27:04") << "the clock runs while the box is open";
  dialogs.while_open(nullptr);
  time.set(7, 29, 30, 500000);
  time.advance_ms(1000);
  EXPECT_EQ(text(app->status_label), "🔇 Alert Bell Start: not heard") << "until the next bell";
  time.set(7, 29, 59, 500000);
  time.advance_ms(1000);
  EXPECT_EQ(audio.played, std::vector<std::string>{"worship.mp3"});
  EXPECT_EQ(text(app->status_label), "🔔 Worship Start");
  EXPECT_EQ(option(app->status_label, "-fg"), console::palette::running);
  EXPECT_EQ(dialogs.asked.size(), 1u);
}

// A sound the school did not choose is better than silence at the end of a lesson.
TEST_F(ConsoleTest, BellWhoseOwnSoundCannotPlayRingsTheDefaultBellSound) {
  struct Case {
    const char* what;
    std::function<void()> arrange;  // after START
    std::string box;
  } cases[] = {
      {"file missing", [] {},
       "Alert Bell Start (07:27) rang with the default bell sound, bell.mp3: could not play "
       "alert.mp3 (file not found)"},
      {"not audio",
       [this] {
         dir.write("alert.mp3", "not audio");
         audio.broken.insert("alert.mp3");
       },
       "Alert Bell Start (07:27) rang with the default bell sound, bell.mp3: could not play "
       "alert.mp3 (" + std::string(audio::kNotPlayable) + ")"},
      {"no file set", [this] { app->bells[0]->set_text(schedule::member::audio_file, ""); },
       "Alert Bell Start (07:27) rang with the default bell sound, bell.mp3: no sound file is set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.reset();
    std::filesystem::remove(dir / "alert.mp3");
    // Each case a first start: the last case's bell rang in this minute.
    forget_last_run();
    audio.broken.clear();
    audio.played.clear();
    dialogs = testing_support::ScriptedDialogs();
    dir.write("bell.mp3", "sound");
    time.set(7, 26, 59, 500000);
    start_app();
    press(app->start_btn);
    c.arrange();
    time.advance_ms(1000);
    EXPECT_EQ(audio.played, std::vector<std::string>{"bell.mp3"});
    EXPECT_EQ(text(app->status_label), "🔔 Alert Bell Start") << "it was heard";
    EXPECT_EQ(dialogs.asked, (std::vector<testing_support::AskedBox>{{"error", "Error", c.box}}));
  }
}

TEST_F(ConsoleTest, UnplayableFileShowsAnErrorWhileTheClockGoesOn) {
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
  EXPECT_EQ(dialogs.asked[0].text,
            "Alert Bell Start (07:27) was not heard: could not play alert.mp3 (this is not a sound "
            "file: choose an MP3, WAV, OGG, Opus or FLAC file), nor the default bell sound bell.mp3 "
            "(file not found)");
  EXPECT_EQ(text(app->status_label), "🔇 Alert Bell Start: not heard");
  // The outcome comes back after the tick that rang, so the clock is not held by the box.
  EXPECT_EQ(ticks_armed_during_box, 1u) << "the next tick is armed while the box is open";
  EXPECT_EQ(armed_ticks(), 1u);
  time.advance_ms(10000);
  EXPECT_EQ(dialogs.asked.size(), 1u) << "the guard stops a retry in the same minute";
}

// Every way a bell goes unheard is told in its box, with the bell, its time and why.
TEST_F(ConsoleTest, BellThatIsNotHeardIsToldWithWhy) {
  const std::string bell = "Alert Bell Start (07:27) was not heard: ";
  struct Case {
    const char* what;
    std::function<void()> arrange;  // after START
    std::string box;
    std::string status;
  } cases[] = {
      {"file missing", [] {},
       bell + "could not play alert.mp3 (file not found), nor the default bell sound bell.mp3 (file "
              "not found)",
       "🔇 Alert Bell Start: not heard"},
      {"a name without a folder, in neither place",
       [this] { audio.looked_in = {"/home/office", "/home/office/tolvane"}; },
       bell + "could not play alert.mp3 (file not found in /home/office or in /home/office/tolvane), "
              "nor the default bell sound bell.mp3 (file not found in /home/office or in "
              "/home/office/tolvane)",
       "🔇 Alert Bell Start: not heard"},
      {"not audio, nor the default",
       [this] {
         dir.write("alert.mp3", "not audio");
         dir.write("bell.mp3", "not audio");
         audio.broken = {"alert.mp3", "bell.mp3"};
       },
       bell + "could not play alert.mp3 (" + audio::kNotPlayable +
           "), nor the default bell sound bell.mp3 (" + audio::kNotPlayable + ")",
       "🔇 Alert Bell Start: not heard"},
      {"no speaker: the default would not be heard either",
       [this] {
         dir.write("alert.mp3", "sound");
         dir.write("bell.mp3", "sound");
         audio.unavailable = "no speaker: only the dummy output is present";
       },
       bell + "could not play alert.mp3 (no speaker: only the dummy output is present)",
       "🔇 Alert Bell Start: not heard\nNo sound output"},
      {"output lost",
       [this] {
         dir.write("alert.mp3", "sound");
         audio.output_lost = audio.reopen_fails = true;
       },
       bell + "could not play alert.mp3 (Audio output unavailable: no device)",
       "🔇 Alert Bell Start: not heard\nNo sound output"},
      {"no file set, nor a default",
       [this] { app->bells[0]->set_text(schedule::member::audio_file, ""); },
       bell + "no sound file is set, nor the default bell sound bell.mp3 (file not found)",
       "🔇 Alert Bell Start: not heard"},
      {"the default bell's own file is missing",
       [this] { app->bells[0]->set_text(schedule::member::audio_file, "bell.mp3"); },
       bell + "could not play bell.mp3 (file not found)", "🔇 Alert Bell Start: not heard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.reset();
    std::filesystem::remove(dir / "alert.mp3");
    std::filesystem::remove(dir / "bell.mp3");
    // Each case a first start: the last case's bell rang in this minute.
    forget_last_run();
    audio.broken.clear();
    audio.unavailable.clear();
    audio.looked_in.clear();
    audio.output_lost = audio.reopen_fails = false;
    dialogs = testing_support::ScriptedDialogs();
    time.set(7, 26, 59, 500000);
    start_app();
    press(app->start_btn);
    c.arrange();
    time.advance_ms(1000);
    EXPECT_EQ(dialogs.asked, (std::vector<testing_support::AskedBox>{{"error", "Error", c.box}}));
    EXPECT_EQ(text(app->status_label), c.status);
    EXPECT_EQ(option(app->status_label, "-fg"), console::palette::danger);
    EXPECT_TRUE(audio.played.empty());
  }
}

// One bell rings in a minute: a second bell of that minute (a file that holds such, loaded
// as it is) is passed over, and the first time it is, the sound-failure box says which
// and why; the next day it is passed over without another box.
TEST_F(ConsoleTest, ASecondBellInTheMinuteIsPassedOverAndToldOnce) {
  dir.write("first.mp3", "sound");
  dir.write("second.mp3", "sound");
  dir.write(schedule::kSettingsFileName, R"({"bells": [
    {"name": "First", "time": "08:30", "endTime": "08:40", "audioFile": "first.mp3", "type": "period", "editable": true},
    {"name": "Second", "time": "8:30", "endTime": "08:35", "audioFile": "second.mp3", "type": "period", "editable": true},
    {"name": "Later", "time": "08:31", "endTime": "08:35", "audioFile": "first.mp3", "type": "period", "editable": true}
  ], "school_name": "Tolvane"})");
  time.set(8, 29, 59, 500000);
  start_app();
  press(app->start_btn);
  time.advance_ms(61 * 1000);  // through 08:30 into 08:31
  EXPECT_EQ(audio.played, (std::vector<std::string>{"first.mp3", "first.mp3"}));
  EXPECT_EQ(dialogs.asked,
            (std::vector<testing_support::AskedBox>{
                {"error", "Error",
                 "Could not play Second at 08:30: First rings in that minute, and only one bell "
                 "rings in a minute. Give Second a start minute of its own in the settings."}}));
  // The next day's 08:30 passes it over again, untold.
  time.advance_ms((24 * 60 - 2) * 60 * 1000);
  time.advance_ms(70 * 1000);  // 08:30:10 the next day
  EXPECT_EQ(audio.played, (std::vector<std::string>{"first.mp3", "first.mp3", "first.mp3"}));
  EXPECT_EQ(dialogs.asked.size(), 1u);
}

TEST_F(ConsoleTest, BellWhoseSoundIsStillLoadingGoesOnTicking) {
  dir.write("alert.mp3", "sound");
  time.set(7, 27, 0, 500000);
  start_app();
  press(app->start_btn);
  audio.hold = true;  // the file takes its time to load
  time.advance_ms(1000);
  EXPECT_EQ(text(app->status_label), "🔔 Alert Bell Start") << "shown at once";
  EXPECT_EQ(audio.held(), 1u);
  time.advance_ms(3000);
  EXPECT_EQ(text(app->clock_label), "07:27:04");
  audio.release();
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(ConsoleTest, NoSpeakerIsToldAtStartAndShownUntilOneIsBack) {
  dir.write("alert.mp3", "sound");
  dir.write("worship.mp3", "sound");
  audio.unavailable = "no speaker: only the dummy output is present";
  time.set(7, 26, 59, 500000);
  start_app();
  press(app->start_btn);
  EXPECT_TRUE(dialogs.asked.empty()) << "START waited for the sound server's answer";
  time.run_due();  // the answer, and the box shown from a timer of its own
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].kind, "warning");
  EXPECT_EQ(dialogs.asked[0].title, "No Sound");
  EXPECT_EQ(dialogs.asked[0].text,
            "Bells will not be heard: no speaker: only the dummy output is present.\n"
            "The schedule runs, and a speaker connected later is used at the next bell.");
  EXPECT_TRUE(app->running) << "the schedule runs without sound";
  EXPECT_EQ(text(app->status_label), "System Running: no sound output");
  EXPECT_EQ(option(app->status_label, "-fg"), console::palette::warning);

  time.advance_ms(1000);  // 07:27:00.5, Alert Bell Start
  ASSERT_EQ(dialogs.asked.size(), 2u) << "one box at START, then one at the bell";
  EXPECT_EQ(dialogs.asked[1].kind, "error");
  EXPECT_EQ(dialogs.asked[1].text,
            "Alert Bell Start (07:27) was not heard: could not play alert.mp3 (no speaker: only "
            "the dummy output is present)");
  EXPECT_EQ(text(app->status_label), "🔇 Alert Bell Start: not heard\nNo sound output");

  // Looked for again every few seconds while it lasts, not only at the next bell.
  const int checks = audio.problem_checks;
  time.advance_ms(2 * console::kOutputRecheckMs);
  EXPECT_GE(audio.problem_checks, checks + 1);
  EXPECT_EQ(text(app->status_label), "🔇 Alert Bell Start: not heard\nNo sound output");
  audio.unavailable.clear();  // a speaker plugged in
  time.advance_ms(console::kOutputRecheckMs + 1000);
  EXPECT_EQ(text(app->status_label), "🔇 Alert Bell Start: not heard") << "the bell is still lost";
  const int found_at = audio.problem_checks;
  time.advance_ms(3 * console::kOutputRecheckMs);
  EXPECT_EQ(audio.problem_checks, found_at) << "not looked for once found";

  time.set(7, 29, 59, 500000);
  time.advance_ms(1000);  // 07:30:00.5, Worship Start
  EXPECT_EQ(audio.played, std::vector<std::string>{"worship.mp3"});
  EXPECT_EQ(text(app->status_label), "🔔 Worship Start");
  EXPECT_EQ(dialogs.asked.size(), 2u);

  press(app->stop_btn);
  press(app->start_btn);
  time.run_due();
  EXPECT_EQ(dialogs.asked.size(), 2u) << "no warning while the output is there";
  EXPECT_EQ(text(app->status_label), "System Running");
}

// Output lost between bells: the bell that finds none says so, and the status line until
// the speaker is back; STOP ends the looking.
TEST_F(ConsoleTest, NoOutputFoundByABellIsShownUntilTheSpeakerIsBack) {
  time.set(7, 26, 59, 500000);
  dir.write("alert.mp3", "sound");
  start_app();
  press(app->start_btn);
  time.run_due();
  EXPECT_EQ(text(app->status_label), "System Running");
  audio.unavailable = "the sound server has no speaker";
  time.advance_ms(1000);
  EXPECT_EQ(text(app->status_label), "🔇 Alert Bell Start: not heard\nNo sound output");
  press(app->stop_btn);
  EXPECT_EQ(text(app->status_label), "System Stopped");
  const int checks = audio.problem_checks;
  time.advance_ms(3 * console::kOutputRecheckMs);
  EXPECT_EQ(audio.problem_checks, checks) << "a stopped system looks for nothing";
  press(app->start_btn);
  time.run_due();
  EXPECT_EQ(text(app->status_label), "System Running: no sound output");
  audio.unavailable.clear();
  time.advance_ms(console::kOutputRecheckMs + 500);
  EXPECT_EQ(text(app->status_label), "System Running");
  EXPECT_EQ(option(app->status_label, "-fg"), console::palette::running);
}

TEST_F(ConsoleTest, EditedScheduleIsInForceAtTheNextTick) {
  time.set(9, 59, 59, 500000);
  start_app();
  press(app->start_btn);
  app->bells[5]->set_text("time", "10:00");
  audio.hold = true;  // its sound's outcome is not what this is about
  time.advance_ms(1000);
  EXPECT_EQ(text(app->status_label), "🔔 Period 2");
  EXPECT_EQ(app->last_ring_minute, testing_support::rung_at("10:00"));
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

// The icon the window manager is given for the main window: _NET_WM_ICON on the wrapper
// that Tk puts around ".", as width, height, then ARGB pixels; empty when none is set.
std::vector<unsigned long> main_window_icon(tk::Interp& interp) {
  Display* display = Tk_Display(Tk_MainWindow(interp.raw()));
  Window root = 0, wrapper = 0, *children = nullptr;
  unsigned int child_count = 0;
  const Window inner = std::stoul(interp.call({"winfo", "id", "."}), nullptr, 0);
  if (XQueryTree(display, inner, &root, &wrapper, &children, &child_count) == 0) return {};
  if (children != nullptr) XFree(children);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> icon;
  if (XGetWindowProperty(display, wrapper, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20,
                         False, XA_CARDINAL, &type, &format, &count, &left, &data) == Success &&
      data != nullptr) {
    // Xlib hands format-32 items over as longs, of which the low 32 bits are the item.
    const auto* items = reinterpret_cast<unsigned long*>(data);
    for (unsigned long i = 0; format == 32 && i < count; ++i) icon.push_back(items[i] & 0xFFFFFFFFul);
    XFree(data);
  }
  return icon;
}

TEST_F(ConsoleTest, WindowIconFromBellIcoWhenPresent) {
  std::string cmd = "convert -size 16x16 xc:red '" + (dir / "bell.ico").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "ImageMagick makes the icon fixture";
  start_app();
  settle();
  std::vector<unsigned long> expected{16, 16};
  expected.insert(expected.end(), 16 * 16, 0xFFFF0000ul);  // opaque red
  EXPECT_EQ(main_window_icon(*interp), expected);
}

// The installed bell.ico: its 48-pixel image at 100 %, and larger ones for larger scales.
class ScaledIconTest : public ConsoleTest,
                       public ::testing::WithParamInterface<std::pair<int, unsigned long>> {};

TEST_P(ScaledIconTest, WindowIconIsTheImageOfBellIcoThatTheScaleNeeds) {
  const auto [dpi, side] = GetParam();
  std::filesystem::copy_file(std::string(TOLVANE_SOURCE_DIR) + "/media/bell.ico", dir / "bell.ico");
  scale = tk::Scale(dpi);
  start_app();
  settle();
  const std::vector<unsigned long> icon = main_window_icon(*interp);
  ASSERT_GE(icon.size(), 2u) << "no icon was set";
  EXPECT_EQ(icon[0], side);
  EXPECT_EQ(icon[1], side);
  EXPECT_EQ(icon.size(), 2 + side * side) << "one image, of that size";
  // Drawn, not empty: the bell's opaque pixels are there.
  EXPECT_GT(std::count_if(icon.begin() + 2, icon.end(), [](unsigned long p) { return p >> 24 == 0xFF; }),
            static_cast<long>(side * side / 8));
}

INSTANTIATE_TEST_SUITE_P(Dpi, ScaledIconTest,
                         ::testing::Values(std::pair{96, 48ul}, std::pair{120, 64ul},
                                           std::pair{144, 72ul}, std::pair{192, 96ul},
                                           std::pair{288, 128ul}));

TEST_F(ConsoleTest, BrokenIconIsIgnoredSilently) {
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"not an icon", [this] { dir.write("bell.ico", "not an icon"); }},
      // Opened as a file would be, it would hold the start until a writer came.
      {"a FIFO", [this] { ASSERT_EQ(mkfifo((dir / "bell.ico").c_str(), 0600), 0); }},
      {"a folder", [this] { std::filesystem::create_directory(dir / "bell.ico"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.reset();
    std::filesystem::remove_all(dir / "bell.ico");
    c.make();
    start_app();
    settle();
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(main_window_icon(*interp), std::vector<unsigned long>{}) << "an icon was set";
  }
  // The fixture checks that no background error was reported.
}

// ---- Second-true ticks ----

class TickTest : public ConsoleTest {
 protected:
  // Runs the clock a millisecond at a time until the clock label changes, and
  // returns the wall-clock time at which the change was first seen.
  schedule::LocalTime run_to_next_change(int limit_ms = 1100) {
    const std::string before = text(app->clock_label);
    for (int i = 0; i < limit_ms; ++i) {
      time.advance_ms(1);
      if (text(app->clock_label) != before) return time.now();
    }
    ADD_FAILURE() << "the clock label did not change in " << limit_ms << " ms";
    return time.now();
  }
  // Runs to the next tick and checks that it came just after a whole second
  // (within the millisecond steps) and showed that second.
  schedule::LocalTime run_one_tick() {
    const schedule::LocalTime seen = run_to_next_change();
    EXPECT_GE(seen.microsecond, schedule::kTickAfterSecondMs * 1000) << seen.hh_mm_ss();
    EXPECT_LT(seen.microsecond, (schedule::kTickAfterSecondMs + 2) * 1000) << seen.hh_mm_ss();
    EXPECT_EQ(text(app->clock_label), seen.hh_mm_ss());
    return seen;
  }
};

TEST(StartOfNextMinute, CarriesIntoTheHourDayMonthAndYear) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* want;  // "YYYY-MM-DD HH:MM:SS weekday"
  } cases[] = {
      {2026, 3, 2, 7, 26, 59, "2026-03-02 07:27:00 1"},
      {2026, 3, 2, 7, 59, 0, "2026-03-02 08:00:00 1"},
      {2026, 3, 2, 23, 59, 59, "2026-03-03 00:00:00 2"},
      {2026, 2, 28, 23, 59, 30, "2026-03-01 00:00:00 0"},
      {2028, 2, 28, 23, 59, 30, "2028-02-29 00:00:00 2"},
      {2026, 12, 31, 23, 59, 59, "2027-01-01 00:00:00 5"},
  };
  for (const Case& c : cases) {
    schedule::LocalTime t;
    t.year = c.year, t.month = c.month, t.day = c.day;
    t.hour = c.hour, t.minute = c.minute, t.second = c.second, t.microsecond = 999999;
    const schedule::LocalTime n = schedule::start_of_next_minute(t);
    char got[40];
    std::snprintf(got, sizeof got, "%04d-%02d-%02d %s %d", n.year, n.month, n.day,
                  n.hh_mm_ss().c_str(), n.weekday);
    EXPECT_EQ(std::string(got), c.want);
    EXPECT_EQ(n.microsecond, 0);
  }
}

class TickFromAnyStart : public TickTest, public ::testing::WithParamInterface<int> {};

TEST_P(TickFromAnyStart, EachTickJustAfterTheNextSecondAndTheBellWithin50ms) {
  dir.write("alert.mp3", "x");
  std::vector<schedule::LocalTime> rang_at;
  audio.on_play = [&](const std::string&) { rang_at.push_back(time.now()); };
  time.set(7, 26, 57, GetParam());
  start_app();
  press(app->start_btn);
  // Every second shown in turn, none skipped or shown twice.
  for (const char* second : {"07:26:58", "07:26:59", "07:27:00", "07:27:01", "07:27:02"}) {
    EXPECT_EQ(run_one_tick().hh_mm_ss(), second);
  }
  ASSERT_EQ(rang_at.size(), 1u);
  EXPECT_EQ(rang_at[0].hh_mm_ss(), "07:27:00");
  EXPECT_LT(rang_at[0].microsecond, 50000);
}

INSTANTIATE_TEST_SUITE_P(Microseconds, TickFromAnyStart,
                         ::testing::Values(0, 1, 4999, 250000, 994000, 999999));

class TickAfterClockStep : public TickTest, public ::testing::WithParamInterface<std::int64_t> {};

TEST_P(TickAfterClockStep, FindsTheSecondAgainWithinATick) {
  time.set(12, 0, 0, 500000);
  start_app();
  run_one_tick();
  run_one_tick();  // 12:00:02.005
  time.step_wall_clock_ms(GetParam());
  // The tick armed before the step still comes a second later; it shows the
  // stepped clock's second, which after a step back of less than a second is
  // the one already shown, so the label changes within two seconds at most...
  const schedule::LocalTime stepped = time.now();
  const schedule::LocalTime first = run_to_next_change(2100);
  EXPECT_LE(first.micros_of_day() - stepped.micros_of_day(), 2000000 + 2 * 1000 * schedule::kTickAfterSecondMs);
  // ...and from then on each is just after a whole second again, none skipped.
  schedule::LocalTime previous = first;
  for (int i = 0; i < 3; ++i) {
    const schedule::LocalTime shown = run_one_tick();
    EXPECT_EQ(shown.micros_of_day() / 1000000, (previous.micros_of_day() / 1000000 + 1) % 86400);
    previous = shown;
  }
}

// Back an hour, forward 1.7 s, back 0.4 s, back an hour and 0.3 s, forward a day and 0.25 s.
INSTANTIATE_TEST_SUITE_P(Steps, TickAfterClockStep,
                         ::testing::Values(-3600000, 1700, -400, -3600300, 86400250));

// ---- The ring guard, over whole runs: schedules and the rings they give ----

struct GuardStep {
  enum Kind { run, stop, start, reset, step_clock } kind;
  std::int64_t seconds = 0;  // how long to run, or how far to set the clock
};

struct GuardCase {
  const char* label;
  std::vector<std::pair<const char*, const char*>> bells;  // name and time; none: the defaults
  int hour, minute, second;  // START is pressed at this time, half a second into it
  std::vector<GuardStep> steps;
  std::vector<std::string> rings;  // "HH:MM:SS name", the clock's text when the sound began
};
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.label; }

class RingGuardTable : public ConsoleTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(RingGuardTable, RingsExactlyThese) {
  const GuardCase& c = GetParam();
  for (const schedule::BellPtr& b : schedule::default_schedule()) dir.write(b->audio_file(), "x");
  dir.write("x.mp3", "x");
  std::vector<std::string> rings;
  audio.on_play = [&](const std::string&) {
    rings.push_back(time.now().hh_mm_ss() + " " + text(app->status_label).substr(5));  // after "🔔 "
  };
  time.set(c.hour, c.minute, c.second, 500000);
  start_app();
  if (!c.bells.empty()) {
    app->bells.clear();
    for (const auto& [name, at] : c.bells) {
      app->bells.push_back(std::make_shared<schedule::Bell>(name, at, "23:59", "x.mp3", "period"));
    }
  }
  press(app->start_btn);
  for (const GuardStep& step : c.steps) {
    switch (step.kind) {
      case GuardStep::run: time.advance_ms(step.seconds * 1000); break;
      case GuardStep::stop: press(app->stop_btn); break;
      case GuardStep::start: press(app->start_btn); break;
      case GuardStep::reset:
        dialogs.answer_yes_no(true);
        press(app->reset_btn);
        break;
      case GuardStep::step_clock: time.step_wall_clock_ms(step.seconds * 1000); break;
    }
  }
  EXPECT_EQ(rings, c.rings);
}

constexpr std::int64_t kDaySeconds = 86400;
using G = GuardStep;

std::vector<std::string> default_day_rings() {
  std::vector<std::string> out;
  for (const schedule::BellPtr& b : schedule::default_schedule()) {
    out.push_back(b->time() + ":00 " + b->name());
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, RingGuardTable,
    ::testing::Values(
        GuardCase{"SameNameAtDifferentMinutesEachRing",
                  {{"Change", "09:00"}, {"Change", "09:01"}, {"Change", "09:03"}},
                  8, 59, 58,
                  {{G::run, 300}},
                  {"09:00:00 Change", "09:01:00 Change", "09:03:00 Change"}},
        GuardCase{"OneBellRingsEveryDay",
                  {{"Only", "09:00"}},
                  8, 59, 58,
                  {{G::run, 70},
                   {G::step_clock, kDaySeconds - 80}, {G::run, 70},
                   {G::step_clock, kDaySeconds - 80}, {G::run, 70}},
                  {"09:00:00 Only", "09:00:00 Only", "09:00:00 Only"}},
        GuardCase{"OfTwoSharingAMinuteOnlyTheFirstRingsOnce",
                  {{"A", "09:00"}, {"B", "09:00"}, {"C", "09:01"}},
                  8, 59, 58,
                  {{G::run, 150}},
                  {"09:00:00 A", "09:01:00 C"}},
        GuardCase{"StopAndStartWithinTheMinuteDoNotRingAgain",
                  {},
                  7, 26, 58,
                  {{G::run, 5}, {G::stop}, {G::start}, {G::run, 10}, {G::stop},
                   {G::run, 190}, {G::start}, {G::run, 60}},
                  // Started again at 07:30:23.5, after Worship Start's second: it rings late.
                  {"07:27:00 Alert Bell Start", "07:30:24 Worship Start"}},
        GuardCase{"ResetLetsTheMinutesBellRingAgain",
                  {},
                  7, 26, 58,
                  {{G::run, 5}, {G::reset}, {G::start}, {G::run, 60}},
                  {"07:27:00 Alert Bell Start", "07:27:04 Alert Bell Start"}},
        GuardCase{"SettingTheClockBackWithinTheMinuteDoesNotRingAgain",
                  {},
                  7, 26, 58,
                  {{G::run, 10}, {G::step_clock, -5}, {G::run, 10}},
                  {"07:27:00 Alert Bell Start"}},
        GuardCase{"TheDefaultDay",
                  {},
                  7, 26, 50,
                  {{G::run, 6 * 3600 + 8 * 60}},
                  default_day_rings()}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.label); });

}  // namespace

namespace {

// The application goes while its windows stay (as between the cases of a test that
// starts it anew on one toolkit): what their events run calls nothing of the object gone.
TEST_F(ConsoleTest, WindowsLeftAfterTheApplicationGoesCallNothingOfIt) {
  start_app();
  press(app->settings_btn);  // the password dialog, open as it goes
  const std::vector<std::string> left = descendants(".");
  app.reset();
  ASSERT_EQ(interp->call({"after", "info"}), "");
  for (const std::string& path : left) {
    if (!exists(path)) continue;
    interp->call({"event", "generate", path, "<Configure>"});
    interp->call({"event", "generate", path, "<Map>"});
  }
  EXPECT_EQ(interp->call({"after", "info"}), "") << "no call queued by a handler of the object gone";
  EXPECT_EQ(interp->call({"grab", "current"}), "") << "no grab taken for a dialog of the object gone";
  settle();
  EXPECT_TRUE(interp->background_errors().empty());
}

}  // namespace
