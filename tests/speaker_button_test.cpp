// A row's speaker button: a ten-second test of the bell's file with its popup,
// and choosing a replacement when the file is missing.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/app_fixture.hpp"

namespace {

using testing_support::AskedBox;
using testing_support::AppTest;

constexpr const char* kPopupTitle = "Playing Audio";

std::string testing_text(const std::string& path) {
  return "Testing: " + path + "\n(Auto-stops in 10 seconds)";
}

class AudioTestButtonTest : public AppTest {
 protected:
  // A file that exists, by absolute path.
  std::string sound(const std::string& name) const { return dir.write(name, "x").string(); }
  // A path in the test directory where no file exists.
  std::string missing(const std::string& name) const { return (dir / name).string(); }

  // Points a bell at a file and rebuilds the list, as an upload would.
  void use_file(size_t row, const std::string& path) {
    app->bells.at(row)->set_text(schedule::member::audio_file, path);
    app->refresh_bell_list();
  }

  // The first bell (07:27) rings alert.mp3 and row 2 is tested with songs.mp3: started
  // at the clock's present time, with the bells running.
  struct BellAndTest {
    std::string alert, theme;
  };
  BellAndTest run_with_bell_and_test() {
    start_app();
    BellAndTest files{sound("alert.mp3"), sound("songs.mp3")};
    app->bells[0]->set_text(schedule::member::audio_file, files.alert);
    use_file(2, files.theme);
    press(app->start_btn);
    return files;
  }

  std::vector<std::string> children(const std::string& path) const {
    return interp->call_list({"winfo", "children", path});
  }
  tk::Widget test_button(size_t row) const {
    return tk::Widget(*interp, children(app->bell_frames.at(row).path()).at(2));
  }
  // Presses a row's button and lets the play's outcome come back, as the loop does next.
  void press_test(size_t row) {
    press(test_button(row));
    time.run_due();
  }

  std::vector<tk::Widget> popups() const { return toplevels_titled(kPopupTitle); }
  tk::Widget popup_label(const tk::Widget& popup) const {
    return tk::Widget(*interp, children(popup.path()).at(0));
  }
  tk::Widget stop_now(const tk::Widget& popup) const {
    return tk::Widget(*interp, children(popup.path()).at(1));
  }
};

TEST_F(AudioTestButtonTest, PlaysTheFileAndOpensThePopup) {
  start_app();
  const std::string alert = sound("alert.mp3");
  use_file(0, alert);
  EXPECT_EQ(text(test_button(0)), "\xF0\x9F\x94\x8A");

  press_test(0);
  EXPECT_EQ(audio.played, std::vector<std::string>{alert});
  EXPECT_EQ(audio.playing, alert);
  EXPECT_TRUE(app->test_audio_timer.has_value());
  EXPECT_TRUE(dialogs.asked.empty());

  std::vector<tk::Widget> open = popups();
  ASSERT_EQ(open.size(), 1u);
  const tk::Widget& popup = open[0];
  EXPECT_EQ(text(popup_label(popup)), testing_text(alert));
  EXPECT_EQ(text(stop_now(popup)), "\xE2\x8F\xB9 Stop Now");
  EXPECT_EQ(option(popup, "-bg"), "#2d2d44");
  EXPECT_EQ(interp->call({"winfo", "parent", popup.path()}), ".");
  const tk::Widget label = popup_label(popup);
  EXPECT_EQ(option(label, "-font"), "Helvetica 11");
  EXPECT_EQ(option(label, "-bg"), "#2d2d44");
  EXPECT_EQ(option(label, "-fg"), "#ffffff");
  EXPECT_EQ(option(label, "-padx"), "30");
  EXPECT_EQ(option(label, "-pady"), "20");
  const tk::Widget button = stop_now(popup);
  EXPECT_EQ(option(button, "-font"), "Helvetica 10 bold");
  EXPECT_EQ(option(button, "-bg"), "#ff6b6b");
  EXPECT_EQ(option(button, "-fg"), "#ffffff");
  EXPECT_EQ(option(button, "-cursor"), "hand2");
  EXPECT_EQ(option(button, "-width"), "15");
  const std::vector<std::string> packing = interp->call_list({"pack", "info", button.path()});
  const auto pady = std::find(packing.begin(), packing.end(), "-pady");
  ASSERT_NE(pady, packing.end());
  EXPECT_EQ(*(pady + 1), "0 20");
  EXPECT_EQ(interp->call({"wm", "transient", popup.path()}), ".");
  EXPECT_EQ(interp->call({"wm", "resizable", popup.path()}), "0 0");
  // Not modal: no grab is held.
  EXPECT_EQ(interp->call({"grab", "current"}), "");

  settle();
  const int sw = std::stoi(interp->call({"winfo", "screenwidth", popup.path()}));
  const int sh = std::stoi(interp->call({"winfo", "screenheight", popup.path()}));
  EXPECT_EQ(interp->call({"wm", "geometry", popup.path()}),
            "350x150+" + std::to_string(sw / 2 - 175) + "+" + std::to_string(sh / 2 - 75));

  // Sound and popup last ten seconds.
  time.advance_ms(9999);
  EXPECT_EQ(audio.playing, alert);
  EXPECT_TRUE(exists(popup.path()));
  time.advance_ms(1);
  EXPECT_EQ(audio.playing, "");
  EXPECT_FALSE(exists(popup.path()));
  EXPECT_TRUE(popups().empty());
}

TEST_F(AudioTestButtonTest, ButtonPlaysTheRecordAsItIsNow) {
  start_app();
  // The record changes after its row was built, as a settings-window edit does.
  const std::string later = sound("changed later.mp3");
  app->bells[4]->set_text(schedule::member::audio_file, later);
  press_test(4);
  EXPECT_EQ(audio.played, std::vector<std::string>{later});
  ASSERT_EQ(popups().size(), 1u);
  EXPECT_EQ(text(popup_label(popups()[0])), testing_text(later));
}

TEST_F(AudioTestButtonTest, SecondTestReplacesTheFirstAndOwnsTheAutoStop) {
  start_app();
  const std::string first = sound("first.mp3");
  const std::string second = sound("second.mp3");
  use_file(0, first);
  use_file(1, second);

  press_test(0);
  time.advance_ms(4000);
  press_test(1);
  EXPECT_EQ(audio.played, (std::vector<std::string>{first, second}));
  EXPECT_EQ(audio.playing, second);
  ASSERT_EQ(popups().size(), 2u);
  const std::string first_popup = popups()[0].path();
  const std::string second_popup = popups()[1].path();
  EXPECT_EQ(text(popup_label(popups()[0])), testing_text(first));
  EXPECT_EQ(text(popup_label(popups()[1])), testing_text(second));
  // Ten-second timers pending: each popup's own closing and a single auto-stop.
  EXPECT_EQ(time.pending_with_delay(10000), 3u);

  // Ten seconds after the first test: its popup closes, the sound goes on.
  const int stops_before = audio.stops;
  time.advance_ms(6000);
  EXPECT_FALSE(exists(first_popup));
  EXPECT_TRUE(exists(second_popup));
  EXPECT_EQ(audio.playing, second);
  EXPECT_EQ(audio.stops, stops_before);

  // Ten seconds after the second test: sound stops and its popup closes.
  time.advance_ms(3999);
  EXPECT_EQ(audio.playing, second);
  EXPECT_TRUE(exists(second_popup));
  time.advance_ms(1);
  EXPECT_EQ(audio.playing, "");
  EXPECT_EQ(audio.stops, stops_before + 1);
  EXPECT_FALSE(exists(second_popup));
  EXPECT_EQ(time.pending_with_delay(10000), 0u);
}

TEST_F(AudioTestButtonTest, StopNowEndsTheTestAndALaterBellPlaysOn) {
  time.set(7, 26, 55);
  const auto [alert, theme] = run_with_bell_and_test();

  press_test(2);
  ASSERT_EQ(popups().size(), 1u);
  const tk::Widget popup = popups()[0];
  EXPECT_EQ(audio.playing, theme);
  press(stop_now(popup));
  EXPECT_EQ(audio.playing, "");
  EXPECT_FALSE(exists(popup.path()));
  EXPECT_TRUE(popups().empty());
  EXPECT_FALSE(app->test_audio_timer.has_value()) << "nothing of the test is left armed";

  // 07:27:00.x: the first bell rings; ten seconds after the test it still plays.
  time.advance_ms(5500);
  EXPECT_EQ(text(app->status_label), "\xF0\x9F\x94\x94 Alert Bell Start");
  EXPECT_EQ(audio.played, (std::vector<std::string>{theme, alert}));
  const int stops = audio.stops;
  time.advance_ms(12000);  // 07:27:12.5
  EXPECT_EQ(audio.playing, alert);
  EXPECT_EQ(audio.stops, stops);
  EXPECT_EQ(app->last_ring_minute, testing_support::rung_at("07:27"));
  EXPECT_TRUE(dialogs.asked.empty());
}

// A bell that starts during a test takes the output: the test's popup closes, its
// auto-stop is cancelled, and the bell plays on past the test's ten seconds.
TEST_F(AudioTestButtonTest, BellThatStartsDuringATestTakesOverAndPlaysOn) {
  time.set(7, 26, 56);
  const auto [alert, theme] = run_with_bell_and_test();

  press_test(2);  // 07:26:56
  ASSERT_EQ(popups().size(), 1u);
  ASSERT_TRUE(app->test_audio_timer.has_value());
  time.advance_ms(4500);  // 07:27:00.5, four seconds into the test: the bell rings
  EXPECT_EQ(audio.playing, alert);
  EXPECT_TRUE(popups().empty()) << "the test's popup closes";
  EXPECT_FALSE(app->test_audio_timer.has_value()) << "its auto-stop is cancelled";
  const int stops = audio.stops;
  time.advance_ms(12000);  // twelve seconds into the bell, sixteen after the test began
  EXPECT_EQ(audio.playing, alert);
  EXPECT_EQ(audio.stops, stops);
  EXPECT_TRUE(dialogs.asked.empty());
}

// The bell's sound has begun, and the loop has not yet heard so: Stop Now on the
// test's popup stops nothing of the bell.
TEST_F(AudioTestButtonTest, StopNowAfterABellStartedLeavesTheBell) {
  time.set(7, 26, 58);
  const auto [alert, theme] = run_with_bell_and_test();

  press_test(2);
  ASSERT_EQ(popups().size(), 1u);
  const tk::Widget popup = popups()[0];
  audio.hold = true;
  time.advance_ms(2500);  // 07:27:00.5: the bell's sound begins
  ASSERT_EQ(audio.playing, alert);
  ASSERT_TRUE(exists(popup.path()));
  const int stops = audio.stops;
  press(stop_now(popup));
  EXPECT_FALSE(exists(popup.path()));
  EXPECT_EQ(audio.playing, alert);
  EXPECT_EQ(audio.stops, stops);
  EXPECT_FALSE(app->test_audio_timer.has_value());

  audio.hold = false;
  audio.release();
  time.advance_ms(12000);
  EXPECT_EQ(audio.playing, alert);
  EXPECT_TRUE(dialogs.asked.empty());
}

// A test whose file came to its end, or whose sound a later test replaced, can stop
// nothing that plays afterwards: its auto-stop and its Stop Now are for its own sound.
TEST_F(AudioTestButtonTest, EndedTestLeavesNothingThatStopsALaterSound) {
  start_app();
  const std::string first = sound("first.mp3");
  const std::string second = sound("second.mp3");
  const std::string later = sound("later.mp3");
  use_file(0, first);
  use_file(1, second);

  press_test(0);
  time.advance_ms(2000);
  audio.end_playing();  // the file comes to its end
  audio.play_file(later, nullptr);  // a sound that is not the test's
  time.run_due();
  const int stops = audio.stops;
  time.advance_ms(9000);  // past the first test's ten seconds
  EXPECT_EQ(audio.playing, later) << "the ended test's auto-stop stopped a later sound";
  EXPECT_EQ(audio.stops, stops);
  EXPECT_FALSE(app->test_audio_timer.has_value());

  // Two tests: the first one's popup, still open, stops nothing of the second.
  press_test(0);
  const tk::Widget first_popup = popups().back();
  time.advance_ms(1000);
  press_test(1);
  ASSERT_EQ(audio.playing, second);
  press(stop_now(first_popup));
  EXPECT_FALSE(exists(first_popup.path()));
  EXPECT_EQ(audio.playing, second);
  EXPECT_TRUE(app->test_audio_timer.has_value()) << "the second test's auto-stop stays";
  time.advance_ms(10000);
  EXPECT_EQ(audio.playing, "") << "and stops the second test's sound";
}

TEST_F(AudioTestButtonTest, UnplayableFileShowsAnError) {
  start_app();
  const std::string broken = sound("broken.mp3");
  audio.broken.insert(broken);
  use_file(0, broken);
  press_test(0);
  EXPECT_EQ(dialogs.asked, (std::vector<AskedBox>{
                               {"error", "Error",
                                "Could not play audio: this is not a sound file: choose an MP3, WAV, "
                                "OGG, Opus or FLAC file"}}));
  EXPECT_TRUE(audio.played.empty());
  EXPECT_TRUE(popups().empty());
  EXPECT_FALSE(app->test_audio_timer.has_value());
  EXPECT_EQ(time.pending_with_delay(10000), 0u);
}

TEST_F(AudioTestButtonTest, NoOutputShowsWhyAndOpensNoPopup) {
  start_app();
  use_file(0, sound("alert.mp3"));
  audio.unavailable = "the sound server did not answer";
  press_test(0);
  EXPECT_EQ(dialogs.asked,
            (std::vector<AskedBox>{
                {"error", "Error", "Could not play audio: the sound server did not answer"}}));
  EXPECT_TRUE(popups().empty());
  EXPECT_FALSE(app->test_audio_timer.has_value());
}

TEST_F(AudioTestButtonTest, PopupAndAutoStopWaitUntilTheSoundHasStarted) {
  start_app();
  const std::string alert = sound("alert.mp3");
  use_file(0, alert);
  audio.hold = true;  // the file is still being read
  press(test_button(0));
  EXPECT_TRUE(popups().empty());
  EXPECT_FALSE(app->test_audio_timer.has_value());
  EXPECT_EQ(time.pending_with_delay(10000), 0u);
  EXPECT_TRUE(dialogs.asked.empty());
  const std::string clock_before = text(app->clock_label);
  time.advance_ms(3000);  // the clock goes on meanwhile
  EXPECT_NE(text(app->clock_label), clock_before);

  audio.release();
  ASSERT_EQ(popups().size(), 1u);
  EXPECT_EQ(text(popup_label(popups()[0])), testing_text(alert));
  EXPECT_TRUE(app->test_audio_timer.has_value());
  time.advance_ms(9999);
  EXPECT_EQ(audio.playing, alert);
  time.advance_ms(1);
  EXPECT_EQ(audio.playing, "") << "ten seconds from the start of the sound";
}

TEST_F(AudioTestButtonTest, BellThatRingsWhileATestLoadsWinsAndTheTestShowsNothing) {
  time.set(7, 26, 59, 500000);
  const auto [alert, theme] = run_with_bell_and_test();
  audio.hold = true;
  press(test_button(2));
  time.advance_ms(1000);  // 07:27:00.5: the bell rings before the test's sound started
  audio.release();
  EXPECT_EQ(audio.playing, alert);
  EXPECT_TRUE(popups().empty()) << "the replaced test opens no popup";
  EXPECT_FALSE(app->test_audio_timer.has_value()) << "and arms no auto-stop";
  EXPECT_TRUE(dialogs.asked.empty());
}

// A missing file, and answers that end without a new file.
// A name without a folder, found neither where Tolvane started nor beside it: the
// question names both places.
TEST_F(AudioTestButtonTest, MissingNameWithoutAFolderNamesBothPlacesLookedIn) {
  start_app();
  use_file(0, "gone.mp3");
  audio.looked_in = {"/home/office", "/home/office/tolvane"};
  dialogs.answer_yes_no(false);
  press_test(0);
  EXPECT_EQ(dialogs.asked,
            (std::vector<AskedBox>{
                {"yesno", "File Not Found",
                 "gone.mp3 not found in /home/office or in /home/office/tolvane.\nWould you like "
                 "to upload it?"}}));
}

struct DeclinedCase {
  const char* label;
  bool upload;  // the answer to "would you like to upload it?"
  bool dialog_shown;
};
void PrintTo(const DeclinedCase& c, std::ostream* os) { *os << c.label; }

class AudioTestMissingDeclined : public AudioTestButtonTest,
                                 public ::testing::WithParamInterface<DeclinedCase> {};

TEST_P(AudioTestMissingDeclined, ChangesAndSavesNothing) {
  const DeclinedCase& c = GetParam();
  start_app();
  const std::string gone = missing("gone.mp3");
  use_file(0, gone);
  dialogs.answer_yes_no(c.upload);
  dialogs.answer_open_file(std::nullopt);
  press_test(0);

  std::vector<AskedBox> want = {
      {"yesno", "File Not Found", gone + " not found.\nWould you like to upload it?"}};
  if (c.dialog_shown) {
    want.push_back({"openfile", "Select audio file for Alert Bell Start",
                    testing_support::kSoundFileTypes});
  }
  EXPECT_EQ(dialogs.asked, want);
  EXPECT_EQ(app->bells[0]->audio_file(), gone);
  EXPECT_FALSE(std::filesystem::exists(settings_path()));
  EXPECT_TRUE(audio.played.empty());
  EXPECT_TRUE(popups().empty());
  EXPECT_FALSE(app->test_audio_timer.has_value());
}

INSTANTIATE_TEST_SUITE_P(Answers, AudioTestMissingDeclined,
                         ::testing::Values(DeclinedCase{"AnsweredNo", false, false},
                                           DeclinedCase{"YesThenCancelled", true, true}),
                         [](const ::testing::TestParamInfo<DeclinedCase>& info) {
                           return std::string(info.param.label);
                         });

// A chosen file that cannot be saved is in use for this run only, and one box says so:
// no "Success" after the "Save Error".
TEST_F(AudioTestButtonTest, MissingFileReplacedButNotSavedSaysSoInOneBox) {
  start_app();
  const std::string gone = missing("gone.mp3");
  use_file(6, gone);
  const std::string chosen = sound("new period 3.mp3");
  dialogs.answer_yes_no(true);
  dialogs.answer_open_file(chosen);
  {
    testing_support::UnwritableDir locked(dir.path());
    press_test(6);
  }

  ASSERT_EQ(dialogs.asked.size(), 3u);
  EXPECT_EQ(dialogs.asked[1].kind, "openfile");
  const std::string said =
      "The new sound for 'Period 3' is in use now, but it was not saved: it will be lost when "
      "Tolvane next starts.\n\nFailed to save settings: ";
  EXPECT_TRUE(testing_support::is_save_error(dialogs.asked[2], said));
  EXPECT_TRUE(dialogs.of_kind("info").empty()) << "no success after a failed save";
  EXPECT_FALSE(std::filesystem::exists(settings_path()));
  // In use now: the record and the rebuilt list have the new file, and it plays.
  EXPECT_EQ(app->bells[6]->audio_file(), chosen);
  const std::vector<std::string> info = children(children(app->bell_frames[6].path()).at(1));
  EXPECT_EQ(text(tk::Widget(*interp, info.at(1))), "09:10 - 09:50 \xE2\x80\xA2 " + chosen);
  press_test(6);
  EXPECT_EQ(audio.played, std::vector<std::string>{chosen});
}

TEST_F(AudioTestButtonTest, MissingFileReplacedByTheChosenFile) {
  start_app();
  const std::string gone = missing("gone.mp3");
  use_file(6, gone);
  // An edit not yet saved in the settings window is written too.
  app->bells[1]->set_text(schedule::member::name, "Morning Worship");
  const std::string chosen = sound("new period 3.mp3");
  const std::string old_row = app->bell_frames[6].path();
  dialogs.answer_yes_no(true);
  dialogs.answer_open_file(chosen);
  press_test(6);  // the question, the dialog, and the chosen file's check

  EXPECT_EQ(dialogs.asked,
            (std::vector<AskedBox>{
                {"yesno", "File Not Found", gone + " not found.\nWould you like to upload it?"},
                {"openfile", "Select audio file for Period 3", testing_support::kSoundFileTypes},
                {"info", "Success", "Audio file updated!"}}));
  EXPECT_EQ(audio.checked, std::vector<std::string>{chosen});
  EXPECT_EQ(app->bells[6]->audio_file(), chosen);
  EXPECT_TRUE(audio.played.empty());  // choosing does not play

  ASSERT_TRUE(std::filesystem::exists(settings_path()));
  const auto saved = schedule::Json::parse(testing_support::read_file(settings_path()));
  EXPECT_EQ(saved["bells"][6]["audioFile"], chosen);
  EXPECT_EQ(saved["bells"][1]["name"], "Morning Worship");
  EXPECT_EQ(saved["bells"].size(), 17u);
  EXPECT_EQ(testing_support::read_file(settings_path()),
            schedule::serialize_settings(app->bells, app->school_name));

  // The list was rebuilt: the row shows the new full path, and its button plays it.
  EXPECT_FALSE(exists(old_row));
  ASSERT_EQ(app->bell_frames.size(), 17u);
  const std::vector<std::string> info = children(children(app->bell_frames[6].path()).at(1));
  EXPECT_EQ(text(tk::Widget(*interp, info.at(1))), "09:10 - 09:50 \xE2\x80\xA2 " + chosen);
  const std::vector<std::string> worship = children(children(app->bell_frames[1].path()).at(1));
  EXPECT_EQ(text(tk::Widget(*interp, worship.at(0))), "Morning Worship");
  press_test(6);
  EXPECT_EQ(audio.played, std::vector<std::string>{chosen});
}

TEST_F(AudioTestButtonTest, TimersFiringWhileTheQuestionIsOpenDoNotDisturbTheUpload) {
  start_app();
  const std::string first = sound("first.mp3");
  use_file(0, first);
  const std::string gone = missing("gone.mp3");
  use_file(1, gone);
  press_test(0);
  ASSERT_EQ(popups().size(), 1u);

  // The earlier test's auto-stop and popup timers fire while the question is open.
  bool advanced = false;
  dialogs.while_open([&] {
    if (!advanced) {
      advanced = true;
      time.advance_ms(10500);
    }
  });
  const std::string chosen = sound("chosen.mp3");
  dialogs.answer_yes_no(true);
  dialogs.answer_open_file(chosen);
  press_test(1);

  EXPECT_TRUE(advanced);
  EXPECT_EQ(audio.playing, "");
  EXPECT_TRUE(popups().empty());
  EXPECT_EQ(app->bells[1]->audio_file(), chosen);
  EXPECT_EQ(dialogs.of_kind("info").size(), 1u);
  const auto saved = schedule::Json::parse(testing_support::read_file(settings_path()));
  EXPECT_EQ(saved["bells"][1]["audioFile"], chosen);
}

// A test changes neither the status line nor the ring guard, running or not.
struct RunStateCase {
  const char* label;
  bool running;
  const char* status;
  std::optional<schedule::RingMinute> guard;
};
void PrintTo(const RunStateCase& c, std::ostream* os) { *os << c.label; }

class AudioTestRunState : public AudioTestButtonTest,
                          public ::testing::WithParamInterface<RunStateCase> {};

TEST_P(AudioTestRunState, PlaysAndLeavesStatusAndGuard) {
  const RunStateCase& c = GetParam();
  time.set(7, 26, 59, 500000);
  start_app();
  const std::string theme = sound("songs.mp3");
  use_file(2, theme);
  if (c.running) press(app->start_btn);
  time.advance_ms(1000);  // 07:27:00.5: the first bell rings if running
  ASSERT_EQ(text(app->status_label), c.status);
  ASSERT_EQ(app->last_ring_minute, c.guard);

  press_test(2);
  EXPECT_EQ(audio.playing, theme);
  EXPECT_EQ(popups().size(), 1u);
  EXPECT_EQ(text(app->status_label), c.status);
  EXPECT_EQ(app->last_ring_minute, c.guard);
  EXPECT_EQ(app->running, c.running);
  time.advance_ms(10000);
  EXPECT_EQ(audio.playing, "");
  EXPECT_EQ(text(app->status_label), c.status);
  EXPECT_EQ(app->last_ring_minute, c.guard);
}

INSTANTIATE_TEST_SUITE_P(
    States, AudioTestRunState,
    ::testing::Values(RunStateCase{"Stopped", false, "System Stopped", std::nullopt},
                      RunStateCase{"RunningAfterARing", true,
                                   "\xF0\x9F\x94\x87 Alert Bell Start: not heard",
                                   testing_support::rung_at("07:27")}),
    [](const ::testing::TestParamInfo<RunStateCase>& info) {
      return std::string(info.param.label);
    });

}  // namespace
