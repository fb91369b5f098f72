// Ringing remembered across an end nobody chose: START and STOP record it in the settings
// file, the next start rings again when it was ringing, and the main window's close button
// asks before the day's bells end.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/app_fixture.hpp"

namespace {

using testing_support::AppTest;
using testing_support::AskedBox;
using testing_support::read_file;

const AskedBox kQuitQuestion{"yesno", "Quit Tolvane",
                             "The bells are running. Once Tolvane quits, no bell will ring until "
                             "it is started again.\n\nQuit Tolvane?"};
const AskedBox kUnsavedQuestion{"yesnocancel", "Unsaved Changes", "Save the changes before closing?"};

// One bell at 07:27, as a person might write the file: the bytes a record must keep.
const char* const kFile = "{\"school_name\": \"Caf\xC3\xA9 School\",\n"
                          "  \"bells\": [{\"name\": \"Alert\", \"time\": \"07:27\", \"endTime\": \"07:29\",\n"
                          "    \"audioFile\": \"alert.mp3\", \"type\": \"alert\", \"editable\": true}],\n"
                          "  \"note\": 1}";

std::string with_ringing(const std::string& text, bool ringing) {
  return schedule::with_member(text, schedule::kRingingMember, ringing);
}

AskedBox not_resuming(const std::string& reason) {
  return {"warning", "Ringing Will Not Resume",
          "Ringing will not resume after a restart: " + reason +
              ".\nThe bells are running now; after a restart, press START."};
}

AskedBox may_resume(const std::string& reason) {
  return {"warning", "Ringing May Resume",
          "Tolvane could not record that the bells are stopped: " + reason +
              ".\nWhen Tolvane next starts, it may start ringing by itself."};
}

class ResumeTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    work_in_dir();
    dir.write("alert.mp3", "sound");
  }
  std::string file() const {
    return std::filesystem::exists(settings_path()) ? read_file(settings_path()) : std::string();
  }
  // The main window's close button, as the window manager's WM_DELETE_WINDOW runs it.
  void close_main_window() const {
    const std::string handler = interp->call({"wm", "protocol", ".", "WM_DELETE_WINDOW"});
    ASSERT_FALSE(handler.empty());
    interp->call({handler});
  }
  void expect_running(bool running) const {
    EXPECT_EQ(app->running, running);
    EXPECT_EQ(text(app->status_label), running ? "System Running" : "System Stopped");
    EXPECT_EQ(option(app->status_label, "-fg"), running ? "#00ff88" : "#ff6b6b");
    EXPECT_EQ(option(app->start_btn, "-state"), running ? "disabled" : "normal");
    EXPECT_EQ(option(app->stop_btn, "-state"), running ? "normal" : "disabled");
    // START asks for the sleep lock, and the answer comes later.
    EXPECT_EQ(sleep.held || sleep.asking, running);
  }
  std::string cannot_create() const {
    return "Cannot create a file in " + dir.path().string() + ": Permission denied";
  }
};

TEST_F(ResumeTest, RingingRecordedRingsAgainAtTheNextStartAsIfStartWerePressed) {
  const std::string ringing = with_ringing(kFile, true);
  dir.write(schedule::kSettingsFileName, ringing);
  time.set(7, 26, 58, 500000);
  start_app();
  expect_running(false);  // until the event loop runs: no box can hold up the window's showing
  time.run_due();
  expect_running(true);
  EXPECT_EQ(file(), ringing) << "it says so already: nothing written";
  time.advance_ms(2000);  // 07:27:00.5
  EXPECT_EQ(audio.played, std::vector<std::string>{"alert.mp3"});
  EXPECT_EQ(text(app->status_label), "🔔 Alert");
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(ResumeTest, ResumedWithoutABellsMemberRingsTheDefaults) {
  dir.write(schedule::kSettingsFileName, R"({"ringing": true})");
  time.set(7, 26, 59, 500000);
  start_app();
  time.run_due();
  expect_running(true);
  EXPECT_EQ(app->bells.size(), 17u);
  time.advance_ms(1000);
  EXPECT_EQ(audio.played, std::vector<std::string>{"alert.mp3"});
  EXPECT_EQ(file(), R"({"ringing": true})");
}

TEST_F(ResumeTest, ResumedStartWarnsOfNoSoundAsStartDoes) {
  dir.write(schedule::kSettingsFileName, with_ringing(kFile, true));
  audio.unavailable = "no speaker";
  start_app();
  EXPECT_TRUE(dialogs.asked.empty()) << "no box while the application is being built";
  time.run_due();
  EXPECT_TRUE(app->running);
  EXPECT_EQ(text(app->status_label), "System Running: no sound output");
  EXPECT_EQ(option(app->status_label, "-fg"), console::palette::warning);
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].title, "No Sound");
}

TEST_F(ResumeTest, AnyOtherFileStartsStopped) {
  struct Case {
    const char* what;
    std::optional<std::string> file;  // nothing: no file
  } cases[] = {
      {"no file", std::nullopt},
      {"no member", kFile},
      {"false", with_ringing(kFile, false)},
      {"the text true", R"({"ringing": "true"})"},
      {"a number", R"({"ringing": 1})"},
      {"unreadable", "{\"ringing\": true,"},
      {"nested too deep", R"({"ringing": true, "x": )" + std::string(200, '[') + std::string(200, ']') + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.reset();
    std::filesystem::remove(settings_path());
    if (c.file) dir.write(schedule::kSettingsFileName, *c.file);
    testing::internal::CaptureStdout();
    start_app();
    testing::internal::GetCapturedStdout();
    time.run_due();
    time.advance_ms(1000);
    expect_running(false);
    EXPECT_EQ(std::filesystem::exists(settings_path()), c.file.has_value());
    if (c.file) {
      EXPECT_EQ(file(), *c.file);
    }
  }
}

TEST_F(ResumeTest, StartAndStopWriteTheFileAsLoadedWithTheMemberAloneChanged) {
  dir.write(schedule::kSettingsFileName, kFile);
  start_app();
  // Changes in memory, not saved: a record must not write them.
  app->bells[0]->set_text(schedule::member::name, "Renamed");
  app->bells.push_back(schedule::new_bell());
  app->school_name = "Other";
  press(app->start_btn);
  EXPECT_EQ(file(), with_ringing(kFile, true));
  press(app->stop_btn);
  EXPECT_EQ(file(), with_ringing(kFile, false));
  press(app->start_btn);
  EXPECT_EQ(file(), with_ringing(kFile, true));
  EXPECT_TRUE(app->has_unsaved_changes()) << "the changes are still unsaved";
  EXPECT_TRUE(dialogs.asked.empty());

  // An ordinary save writes them, and keeps the member as it is, with "note".
  ASSERT_TRUE(save_with_update_name());
  EXPECT_EQ(file(), schedule::serialize_settings(app->bells, "Other",
                                                 {{"note", 1}, {schedule::kRingingMember, true}}));
  EXPECT_FALSE(app->has_unsaved_changes());
  // And the next record starts from what that save wrote.
  const std::string saved = file();
  press(app->stop_btn);
  EXPECT_EQ(file(), with_ringing(saved, false));
}

TEST_F(ResumeTest, WithNoFileStartWritesTheMemberAlone) {
  start_app();
  app->school_name = "Unsaved";
  press(app->start_btn);
  EXPECT_EQ(file(), "{\n  \"ringing\": true\n}");
  press(app->stop_btn);
  EXPECT_EQ(file(), "{\n  \"ringing\": false\n}");
}

TEST_F(ResumeTest, FactoryResetRecordsTheStop) {
  dir.write(schedule::kSettingsFileName, kFile);
  start_app();
  press(app->start_btn);
  dialogs.answer_yes_no(true);
  press(app->reset_btn);
  EXPECT_EQ(file(), schedule::serialize_settings(schedule::default_schedule(),
                                                 "Caf\xC3\xA9 School",
                                                 {{"note", 1}, {schedule::kRingingMember, false}}));
}

TEST_F(ResumeTest, AFileThatCannotBeWrittenRingsAllTheSameAndSaysSoOnce) {
  dir.write(schedule::kSettingsFileName, kFile);
  time.set(7, 26, 59, 500000);
  start_app();
  {
    testing_support::UnwritableDir locked(dir.path());
    press(app->start_btn);
    EXPECT_TRUE(dialogs.asked.empty()) << "not from inside START";
    expect_running(true);
    time.advance_ms(1000);  // 07:27:00.5: the box first, then the tick rings
    EXPECT_EQ(dialogs.asked, std::vector<AskedBox>{not_resuming(cannot_create())});
    EXPECT_EQ(audio.played, std::vector<std::string>{"alert.mp3"});
    // Nothing was recorded, so STOP has nothing to change and nothing to say.
    press(app->stop_btn);
    time.advance_ms(1000);
    expect_running(false);
    EXPECT_EQ(dialogs.asked.size(), 1u);
    press(app->start_btn);
    time.run_due();
    EXPECT_EQ(dialogs.asked.size(), 2u) << "each START that cannot be recorded says so";
  }
  EXPECT_EQ(file(), kFile);
}

TEST_F(ResumeTest, StopThatCannotBeRecordedSaysTheBellsMayStartAgain) {
  dir.write(schedule::kSettingsFileName, kFile);
  start_app();
  press(app->start_btn);
  ASSERT_EQ(file(), with_ringing(kFile, true));
  {
    testing_support::UnwritableDir locked(dir.path());
    press(app->stop_btn);
    time.run_due();
  }
  expect_running(false);
  EXPECT_EQ(dialogs.asked, std::vector<AskedBox>{may_resume(cannot_create())});
  EXPECT_EQ(file(), with_ringing(kFile, true));
}

TEST_F(ResumeTest, AnUnreadableFileIsLeftAsItIsAndStartSaysWhy) {
  dir.write(schedule::kSettingsFileName, "{ broken");
  testing::internal::CaptureStdout();
  start_app();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string error = out.substr(std::string("Load settings error: ").size(),
                                       out.size() - std::string("Load settings error: ").size() - 1);
  press(app->start_btn);
  time.run_due();
  expect_running(true);
  EXPECT_EQ(dialogs.asked,
            (std::vector<AskedBox>{
                {"warning", "Settings Not Read",
                 console::settings_not_read_text(settings_path(), "its text is damaged or cut short")},
                not_resuming("the settings file could not be read when Tolvane started (" + error +
                             "), and Save All Changes in the settings window writes a new one")}));
  EXPECT_EQ(file(), "{ broken");
  EXPECT_FALSE(std::filesystem::exists(dir / "bell_settings.json.unreadable"));
}

// A START or STOP whose record could not be written leaves the file saying the other thing;
// the next save that can write the file writes how the bells run now, so that the box's
// word (a save writes a new file) is kept and an end nobody chose does what the operator
// was last told. Where the record was made, a save keeps it as it is.
TEST_F(ResumeTest, ASaveAfterARecordThatFailedWritesHowTheBellsRun) {
  struct Case {
    const char* what;
    std::string file;             // at start ("" for none)
    bool locked_start, locked_stop;  // the folder cannot be written at START, at STOP
    bool stop;                    // STOP pressed after START
    bool ringing_after_save;
  } cases[] = {
      {"unreadable at start, then saved", "{ broken", false, false, false, true},
      {"START while the folder was locked", kFile, true, false, false, true},
      {"STOP while the folder was locked", kFile, false, true, true, false},
      {"recorded, then saved", kFile, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.reset();
    dialogs.asked.clear();
    dir.write(schedule::kSettingsFileName, c.file);
    testing::internal::CaptureStdout();
    start_app();
    testing::internal::GetCapturedStdout();
    {
      std::optional<testing_support::UnwritableDir> locked;
      if (c.locked_start) locked.emplace(dir.path());
      press(app->start_btn);
    }
    if (c.stop) {
      std::optional<testing_support::UnwritableDir> locked;
      if (c.locked_stop) locked.emplace(dir.path());
      press(app->stop_btn);
    }
    time.run_due();
    app->school_name = "Saved School";
    ASSERT_TRUE(save_with_update_name());
    const schedule::Json written = schedule::Json::parse(file());
    EXPECT_EQ(written.value(schedule::kRingingMember, !c.ringing_after_save), c.ringing_after_save);
    EXPECT_EQ(written["school_name"], "Saved School");
    // What a restart does now.
    app.reset();
    testing::internal::CaptureStdout();
    start_app();
    testing::internal::GetCapturedStdout();
    time.run_due();
    expect_running(c.ringing_after_save);
  }
}

// The box is shown from the event loop, never over another box: two open at once share one
// answer, and the one beneath would close unanswered.
TEST_F(ResumeTest, TheBoxWaitsForAnotherBoxToBeAnswered) {
  dir.write(schedule::kSettingsFileName, kFile);
  audio.unavailable = "no speaker";
  start_app();
  std::vector<std::string> shown_over_another;
  bool inside = false;
  dialogs.while_open([&] {
    if (inside) {
      shown_over_another.push_back(dialogs.asked.back().title);
      return;
    }
    inside = true;
    time.advance_ms(2000);  // the operator takes two seconds to answer
    inside = false;
  });
  {
    testing_support::UnwritableDir locked(dir.path());
    press(app->start_btn);
  }
  time.advance_ms(1000);
  EXPECT_TRUE(shown_over_another.empty()) << shown_over_another.front();
  // START's own record fails at once; the sound server's answer comes after.
  ASSERT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(dialogs.asked[0], not_resuming(cannot_create()));
  EXPECT_EQ(dialogs.asked[1].title, "No Sound");
}

// ---- The main window's close button ----

struct CloseCase {
  const char* what;
  bool running;
  bool unsaved;  // a change in memory, not in the file
  std::vector<bool> quit_answers;
  std::vector<tk::Answer> unsaved_answers;
  std::vector<AskedBox> asked;
  bool ends;
  bool recorded_ringing;  // what the file says afterwards
  bool change_saved;
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.what; }

class CloseQuestion : public ResumeTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseQuestion, AsksWhileRingingAndRecordsTheStopWhenItEnds) {
  const CloseCase& c = GetParam();
  dir.write(schedule::kSettingsFileName, kFile);
  start_app();
  if (c.running) press(app->start_btn);
  if (c.unsaved) app->bells[0]->set_text(schedule::member::name, "Renamed");
  for (bool a : c.quit_answers) dialogs.answer_yes_no(a);
  for (tk::Answer a : c.unsaved_answers) dialogs.answer_yes_no_cancel(a);
  close_main_window();
  EXPECT_EQ(dialogs.asked, c.asked);
  // A misclick and a reflexive Return keep the bells: No is the default.
  if (c.running) {
    EXPECT_EQ(dialogs.asked.at(0).default_answer, tk::Answer::no);
  }
  EXPECT_EQ(interp->main_window_exists(), !c.ends);
  if (!c.ends) expect_running(c.running);
  const schedule::Json written = schedule::Json::parse(file());
  EXPECT_EQ(written.value(schedule::kRingingMember, false), c.recorded_ringing);
  EXPECT_EQ(written["bells"][0]["name"], c.change_saved ? "Renamed" : "Alert");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CloseQuestion,
    ::testing::Values(
        CloseCase{"StoppedEndsWithoutAQuestion", false, false, {}, {}, {}, true, false, false},
        CloseCase{"StoppedAsksOnlyAboutTheChange", false, true, {}, {tk::Answer::no},
                  {kUnsavedQuestion}, true, false, false},
        CloseCase{"RingingNoKeepsItRunning", true, false, {false}, {}, {kQuitQuestion}, false,
                  true, false},
        CloseCase{"RingingYesEndsAndRecordsTheStop", true, false, {true}, {}, {kQuitQuestion},
                  true, false, false},
        CloseCase{"RingingNoAsksNothingMore", true, true, {false}, {tk::Answer::yes},
                  {kQuitQuestion}, false, true, false},
        CloseCase{"RingingYesThenCancelKeepsItRunning", true, true, {true}, {tk::Answer::cancel},
                  {kQuitQuestion, kUnsavedQuestion}, false, true, false},
        CloseCase{"RingingYesThenNoEndsUnsaved", true, true, {true}, {tk::Answer::no},
                  {kQuitQuestion, kUnsavedQuestion}, true, false, false},
        CloseCase{"RingingYesThenYesSavesAndEnds", true, true, {true}, {tk::Answer::yes},
                  {kQuitQuestion, kUnsavedQuestion}, true, false, true}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.what); });

TEST_F(ResumeTest, NoQuitQuestionWhileAnotherBoxWaitsForItsAnswer) {
  dir.write(schedule::kSettingsFileName, kFile);
  start_app();
  press(app->start_btn);
  bool pressed = false;
  dialogs.while_open([&] {
    if (pressed) return;
    pressed = true;
    dialogs.answer_yes_no(true);
    close_main_window();
  });
  dialogs.answer_yes_no(false);
  press(app->reset_btn);  // its question is open when the close button is pressed
  dialogs.while_open(nullptr);
  EXPECT_TRUE(pressed);
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].title, "Reset System");
  EXPECT_TRUE(interp->main_window_exists());
  expect_running(true);
}

TEST_F(ResumeTest, QuitThatCannotBeRecordedSaysSoBeforeItEnds) {
  dir.write(schedule::kSettingsFileName, kFile);
  start_app();
  press(app->start_btn);
  dialogs.answer_yes_no(true);
  {
    testing_support::UnwritableDir locked(dir.path());
    close_main_window();
  }
  EXPECT_EQ(dialogs.asked, (std::vector<AskedBox>{kQuitQuestion, may_resume(cannot_create())}));
  EXPECT_FALSE(interp->main_window_exists());
  EXPECT_EQ(file(), with_ringing(kFile, true));
}

// SIGTERM, SIGINT and SIGHUP destroy the main window as the program's signal handling does:
// no question, and the record stays, so the next start rings.
TEST_F(ResumeTest, AnEndByASignalAsksNothingAndKeepsTheRecord) {
  dir.write(schedule::kSettingsFileName, kFile);
  start_app();
  press(app->start_btn);
  interp->call({"destroy", "."});
  app.reset();
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_EQ(file(), with_ringing(kFile, true));
}

}  // namespace
