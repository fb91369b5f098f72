// No bell is shown as rung when it was not heard: the status line's rule, a test that
// must not take a bell's place, a bell replaced before its sound began, the "Missed
// Bells" boxes of a clock that jumps again and again, and a settings file that could not
// be read, each told where the operator sees it.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/status_line.hpp"
#include "store/settings_store.hpp"
#include "support/app_fixture.hpp"
#include "ui/palette.hpp"

namespace {

using console::RunStatus;
using console::status_line;
using testing_support::AppTest;
using testing_support::AskedBox;
namespace palette = ui::palette;

// ---- The status line's rule ----

TEST(StatusLine, SaysTheRunTheOutputAndTheLatestBell) {
  struct Case {
    const char* what;
    RunStatus status;
    std::string text;
    const char* colour;
  } cases[] = {
      {"stopped", {false, false, std::nullopt, true}, "System Stopped", palette::danger},
      {"stopped, whatever was rung or lost", {false, true, "Period 1", false}, "System Stopped",
       palette::danger},
      {"running", {true, false, std::nullopt, true}, "System Running", palette::running},
      {"running with no output", {true, true, std::nullopt, true}, "System Running: no sound output",
       palette::warning},
      {"a bell heard", {true, false, "Period 1", true}, "🔔 Period 1", palette::running},
      {"a bell not heard", {true, false, "Period 1", false}, "🔇 Period 1: not heard",
       palette::danger},
      {"a bell not heard, and still no output", {true, true, "Period 1", false},
       "🔇 Period 1: not heard\nNo sound output", palette::danger},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const console::StatusLine line = status_line(c.status);
    EXPECT_EQ(line.text, c.text);
    EXPECT_STREQ(line.colour, c.colour);
  }
  // A name as long as a hostile file makes it is elided as the list elides it.
  RunStatus long_name{true, false, std::string(5000, 'A'), false};
  const std::string shown = status_line(long_name).text;
  EXPECT_LT(shown.size(), 400u);
  EXPECT_EQ(shown.substr(shown.size() - std::string("…: not heard").size()), "…: not heard");
}

// ---- Through the application ----

class NotHeardTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    work_in_dir();
  }
  std::vector<AskedBox> titled(const std::string& title) const {
    std::vector<AskedBox> boxes;
    for (const AskedBox& b : dialogs.asked) {
      if (b.title == title) boxes.push_back(b);
    }
    return boxes;
  }
};

// The test's play would replace the bell's request while the bell's file is still read:
// it is refused with its own box, and the bell is heard; once the bell sounds, a test
// plays as before.
TEST_F(NotHeardTest, TestPressedWhileABellsFileIsReadIsRefusedAndTheBellIsHeard) {
  dir.write("alert.mp3", "sound");
  dir.write("songs.mp3", "sound");
  time.set(7, 26, 59, 500000);
  start_app();
  press(app->start_btn);
  audio.hold = true;  // the bell's file is on a slow share
  time.advance_ms(1000);
  ASSERT_EQ(audio.held(), 1u);
  app->test_audio(app->bells[2]);
  app->test_audio(app->bells[2]);  // pressed again while the first refusal waits
  time.run_due();
  EXPECT_EQ(audio.held(), 1u) << "the bell's request is still the one waiting";
  const std::vector<AskedBox> refused = titled("Test Not Played");
  ASSERT_EQ(refused.size(), 1u) << "one box for presses while it waits";
  EXPECT_EQ(refused[0].kind, "info");
  audio.release();
  EXPECT_EQ(audio.played, std::vector<std::string>{"alert.mp3"});
  EXPECT_EQ(text(app->status_label), "🔔 Alert Bell Start");
  EXPECT_TRUE(titled("Error").empty());

  audio.hold = false;
  app->test_audio(app->bells[2]);
  time.run_due();
  EXPECT_EQ(audio.played, (std::vector<std::string>{"alert.mp3", "songs.mp3"}))
      << "the bell sounds: a test plays again";
}

// A bell whose sound was replaced before it began (here by STOP) was not heard, and is
// told like any other.
TEST_F(NotHeardTest, BellReplacedBeforeItsSoundBeganIsToldAsNotHeard) {
  dir.write("alert.mp3", "sound");
  time.set(7, 26, 59, 500000);
  start_app();
  press(app->start_btn);
  audio.hold = true;
  time.advance_ms(1000);
  ASSERT_EQ(audio.held(), 1u);
  press(app->stop_btn);
  audio.release();
  time.run_due();
  EXPECT_EQ(text(app->status_label), "System Stopped") << "STOP's status stays";
  EXPECT_EQ(dialogs.asked,
            (std::vector<AskedBox>{{"error", "Error",
                                    "Alert Bell Start (07:27) was not heard: it was stopped before "
                                    "its sound began"}}));
}

// A later bell's outcome, or one that comes after a new START, never paints an older one.
TEST_F(NotHeardTest, OnlyTheLatestBellsOutcomeIsShown) {
  dir.write("worship.mp3", "sound");
  time.set(7, 26, 59, 500000);
  start_app();
  press(app->start_btn);
  audio.hold = true;
  time.advance_ms(1000);  // Alert Bell Start: its file is missing, told later
  press(app->stop_btn);
  press(app->start_btn);
  audio.release();
  time.run_due();
  EXPECT_EQ(text(app->status_label), "System Running") << "the new run shows nothing of the old bell";
  EXPECT_EQ(titled("Error").size(), 1u) << "but its box is shown";
}

// A failing clock battery, or repeated suspends, with nobody at the desk: one box while
// one is open, then one after it with every bell missed meanwhile.
TEST_F(NotHeardTest, MissedBellsOfRepeatedJumpsJoinTheBoxThatIsOpen) {
  std::vector<schedule::BellPtr> bells;
  for (int minute = 0; minute < 60 * 6; minute += 2) {
    char at[6];
    std::snprintf(at, sizeof at, "%02d:%02d", 8 + minute / 60, minute % 60);
    bells.push_back(std::make_shared<schedule::Bell>("Bell " + std::string(at), at, at, "x.mp3", "period"));
  }
  dir.write("x.mp3", "sound");
  dir.write(schedule::kSettingsFileName, schedule::serialize_settings(bells, "Tolvane"));
  time.set(8, 0, 30, 500000);
  start_app();
  press(app->start_btn);
  time.advance_ms(1000);
  int jumps = 0;
  size_t boxes_during = 0;
  dialogs.while_open([&] {
    if (dialogs.asked.size() != 1) return;
    // A jump of 20 minutes every 10 seconds for a minute, while the first box is open.
    for (int i = 0; i < 6; ++i) {
      time.step_wall_clock_ms(20 * 60 * 1000);
      time.advance_ms(10 * 1000);
      ++jumps;
    }
    boxes_during = dialogs.asked.size();
  });
  time.step_wall_clock_ms(20 * 60 * 1000);  // the first jump
  time.advance_ms(1000);
  dialogs.while_open(nullptr);
  time.advance_ms(1000);
  ASSERT_EQ(jumps, 6);
  EXPECT_EQ(boxes_during, 1u) << "no box opened over the first";
  const std::vector<AskedBox> missed = titled("Missed Bells");
  ASSERT_EQ(missed.size(), 2u) << "the first, and one after it for the six jumps";
  EXPECT_EQ(missed[0].text.rfind("The computer's clock jumped from 08:00:31 to 08:20:32", 0), 0u)
      << missed[0].text;
  EXPECT_EQ(missed[1].text.rfind("The computer's clock jumped 6 times between 08:20:32 and ", 0), 0u)
      << missed[1].text;
  EXPECT_NE(missed[1].text.find("\nand "), std::string::npos) << "the rest counted, not listed";
  time.step_wall_clock_ms(20 * 60 * 1000);
  time.advance_ms(1000);
  EXPECT_EQ(titled("Missed Bells").size(), 3u) << "a jump after both closed has its own box";
}

// A program held (the machine too busy, or the process stopped by the system) finds the
// wall clock and the monotonic clock moved alike: the bells it passed over are told, and
// not as a jump of the clock; a jump of the wall clock alone still is one.
TEST_F(NotHeardTest, HoldOfTheProgramIsNotCalledAClockJump) {
  for (const schedule::BellPtr& b : schedule::default_schedule()) dir.write(b->audio_file(), "x");
  struct Case {
    const char* what;
    bool held;
    std::string begins;
  } cases[] = {
      {"held", true, "Tolvane was held up from 07:26:21 to 07:36:2"},
      {"the wall clock stepped", false, "The computer's clock jumped from 07:26:21 to 07:36:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.reset();
    forget_last_run();  // each case a first start
    dialogs = testing_support::ScriptedDialogs();
    time.set(7, 26, 20, 500000);
    start_app();
    press(app->start_btn);
    time.advance_ms(1000);
    if (c.held) {
      time.hold_ms(10 * 60 * 1000);
    } else {
      time.step_wall_clock_ms(10 * 60 * 1000);
    }
    time.advance_ms(1000);
    const std::vector<AskedBox> missed = titled("Missed Bells");
    ASSERT_EQ(missed.size(), 1u);
    EXPECT_EQ(missed[0].text.rfind(c.begins, 0), 0u) << missed[0].text;
    EXPECT_NE(missed[0].text.find("\n07:27 Alert Bell Start"), std::string::npos) << missed[0].text;
  }
}

// The bells gathered for the box waiting are bounded, however long nobody answers.
TEST(MissedBells, KeepsEachBellOnceAndCountsBeyondItsBound) {
  schedule::Schedule bells;
  std::vector<schedule::SkippedBell> skipped;
  for (int i = 0; i < 30; ++i) {
    bells.push_back(std::make_shared<schedule::Bell>("B" + std::to_string(i), "09:00", "09:00", "", "period"));
    skipped.push_back({bells.back(), 1000 + i});
  }
  console::MissedBells missed;
  schedule::LocalTime from, to;
  from.hour = 9;
  to.hour = 10;
  for (int jump = 0; jump < 10; ++jump) {
    missed.add(from, to, skipped);  // the same bells at the same minutes: each once
    std::vector<schedule::SkippedBell> later = skipped;
    for (schedule::SkippedBell& s : later) s.minute += 10000 * (jump + 1);
    missed.add(from, to, later);
  }
  EXPECT_EQ(missed.jumps, 20);
  EXPECT_EQ(missed.bells.size(), console::MissedBells::kKept);
  EXPECT_EQ(missed.bells.size() + missed.more, 30u * 11u);
  const std::string text = console::missed_bells_text(missed);
  EXPECT_EQ(text.rfind("The computer's clock jumped 20 times between 09:00:00 and 10:00:00", 0), 0u)
      << text;
  EXPECT_NE(text.find("\nand " + std::to_string(30 * 11 - 20) + " more"), std::string::npos) << text;
}

// ---- A settings file that could not be read ----

TEST_F(NotHeardTest, UnreadableSettingsFileIsToldInABoxAndLeftAsItIs) {
  struct Case {
    const char* what;
    std::function<void()> make;  // the settings file
    std::string why;
  } cases[] = {
      {"cut short", [this] { dir.write(schedule::kSettingsFileName, R"({"bells": [{"name": "Fir)"); },
       "its text is damaged or cut short"},
      {"not the form written", [this] { dir.write(schedule::kSettingsFileName, R"({"bells": 5})"); },
       "it does not hold a timetable in the form Tolvane writes"},
      {"a folder", [this] { std::filesystem::create_directory(settings_path()); },
       "it is a folder, not a file"},
      {"a FIFO", [this] { ASSERT_EQ(mkfifo(settings_path().c_str(), 0600), 0); },
       "it is not a regular file (a pipe, a device or a socket)"},
      {"larger than its bound",
       [this] {
         dir.write(schedule::kSettingsFileName, "{}");
         std::filesystem::resize_file(settings_path(), store::kMaxSettingsBytes + 1);
       },
       "it is larger than 16 MiB"},
      {"a link to nothing",
       [this] { std::filesystem::create_symlink(dir / "gone.json", settings_path()); },
       "it is a link to a file that does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.reset();
    dialogs = testing_support::ScriptedDialogs();
    std::filesystem::remove_all(settings_path());
    c.make();
    const auto before = std::filesystem::symlink_status(settings_path()).type();
    testing::internal::CaptureStdout();
    start_app();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Load settings error: ", 0), 0u) << "the standard-output line stays";
    EXPECT_TRUE(dialogs.asked.empty()) << "no box while the window is being built";
    time.run_due();
    EXPECT_EQ(dialogs.asked, (std::vector<AskedBox>{{"warning", "Settings Not Read",
                                                     console::settings_not_read_text(settings_path(), c.why)}}));
    EXPECT_FALSE(app->running);
    EXPECT_EQ(text(app->status_label), "System Stopped");
    EXPECT_EQ(schedule::serialize_settings(app->bells, app->school_name),
              schedule::serialize_settings(schedule::default_schedule(), schedule::kDefaultSchoolName))
        << "the built-in timetable is shown";
    press(app->start_btn);
    press(app->stop_btn);
    time.run_due();
    EXPECT_EQ(std::filesystem::symlink_status(settings_path()).type(), before)
        << "never overwritten until the operator saves";
    EXPECT_FALSE(std::filesystem::exists(dir / "bell_settings.json.unreadable"));
  }
  // The words of the box itself.
  EXPECT_EQ(console::settings_not_read_text("/opt/tolvane/bell_settings.json", "its text is damaged or cut short"),
            "Tolvane could not read its settings file: its text is damaged or cut short.\n\n"
            "The built-in timetable is shown, and the bells are not running.\n\n"
            "The file is kept as it is, and is not written until you save in the settings window:\n"
            "/opt/tolvane/bell_settings.json");
}

TEST_F(NotHeardTest, SettingsFileTheOperatorMayNotReadIsSaidSo) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  dir.write(schedule::kSettingsFileName, "{}");
  ASSERT_EQ(chmod(settings_path().c_str(), 0), 0);
  testing::internal::CaptureStdout();
  start_app();
  testing::internal::GetCapturedStdout();
  time.run_due();
  EXPECT_EQ(dialogs.asked,
            (std::vector<AskedBox>{{"warning", "Settings Not Read",
                                    console::settings_not_read_text(settings_path(),
                                                                    "Tolvane is not allowed to read it")}}));
}

}  // namespace
