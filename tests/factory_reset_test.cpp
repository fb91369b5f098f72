// RESET: after a confirmation the built-in schedule comes back, the system
// stops and the file is saved; the school name stays.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "password/password_store.hpp"
#include "support/app_fixture.hpp"

namespace {

using schedule::Bell;
using schedule::Schedule;
using testing_support::AppTest;
using testing_support::AskedBox;
using testing_support::read_file;

const AskedBox kResetQuestion{"yesno", "Reset System",
                              "This will reset all bells, times, and audio files to default.\n"
                              "School name will be preserved.\n\n"
                              "Are you sure you want to continue?"};
const AskedBox kResetComplete{"info", "Reset Complete",
                              "System has been reset to default settings!"};

// Runs the test inside a directory, so relative audio paths resolve there.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedChdir() { std::filesystem::current_path(old_); }
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::filesystem::path old_;
};

class FactoryResetTest : public AppTest {
 protected:
  // Starts with an edited schedule and school name loaded from the settings file.
  void start_edited() {
    Schedule bells = schedule::default_schedule();
    bells[0]->set_text(schedule::member::name, "Early Alert");
    bells[2]->set_text(schedule::member::audio_file, "/srv/sounds/theme.mp3");
    bells[3]->set_text(schedule::member::time, "07:55");
    bells.erase(bells.begin() + 10);
    bells.push_back(std::make_shared<Bell>("Choir", "14:00", "14:30", "choir.mp3", "song"));
    dir.write(schedule::kSettingsFileName, schedule::serialize_settings(bells, "Riverside High"));
    start_app();
    ASSERT_EQ(app->school_name, "Riverside High");
    ASSERT_EQ(app->bells.size(), 17u);
    ASSERT_EQ(app->bells[0]->name(), "Early Alert");
  }

  std::string row_name(size_t row) const {
    const std::vector<std::string> parts =
        interp->call_list({"winfo", "children", app->bell_frames.at(row).path()});
    const std::vector<std::string> labels = interp->call_list({"winfo", "children", parts.at(1)});
    return text(tk::Widget(*interp, labels.at(0)));
  }

  void expect_default_schedule() const {
    const Schedule defaults = schedule::default_schedule();
    ASSERT_EQ(app->bells.size(), defaults.size());
    ASSERT_EQ(app->bell_frames.size(), defaults.size());
    for (size_t i = 0; i < defaults.size(); ++i) {
      SCOPED_TRACE("bell " + std::to_string(i));
      EXPECT_EQ(app->bells[i]->members(), defaults[i]->members());
      EXPECT_NE(app->bells[i], app->default_bells[i]);  // a copy, not the default record
      EXPECT_EQ(row_name(i), defaults[i]->name());
      EXPECT_EQ(option(app->bell_frames[i], "-bg"), "#4d4d6c");
      EXPECT_EQ(option(app->bell_frames[i], "-relief"), "raised");
      EXPECT_EQ(option(app->bell_frames[i], "-bd"), "2");
    }
  }

  void expect_stopped() const {
    EXPECT_FALSE(app->running);
    EXPECT_EQ(option(app->start_btn, "-state"), "normal");
    EXPECT_EQ(option(app->stop_btn, "-state"), "disabled");
    EXPECT_EQ(text(app->status_label), "System Stopped");
  }
};

TEST_F(FactoryResetTest, BringsBackTheDefaultsAndKeepsTheSchoolName) {
  time.set(7, 35);
  start_edited();
  // Further edits in memory, saved.
  app->bells[5]->set_text(schedule::member::name, "Renamed");
  app->bells.push_back(std::make_shared<Bell>("Extra", "15:00", "15:05", "extra.mp3", "end"));
  app->school_name = "Riverside High School";
  ASSERT_TRUE(save_with_update_name());
  press(app->start_btn);
  time.advance_ms(1000);
  ASSERT_EQ(option(app->bell_frames[1], "-bg"), "#ff6b6b");  // marked before the reset
  const std::vector<std::string> old_rows = app->bell_list_frame.children();

  dialogs.answer_yes_no(true);
  press(app->reset_btn);

  EXPECT_EQ(dialogs.asked, (std::vector<AskedBox>{kResetQuestion, kResetComplete}));
  expect_stopped();
  EXPECT_FALSE(app->last_ring_minute.has_value());
  EXPECT_EQ(audio.playing, "");
  expect_default_schedule();
  for (const std::string& row : old_rows) EXPECT_FALSE(exists(row)) << row;
  EXPECT_EQ(app->bell_list_frame.children().size(), 17u);

  EXPECT_EQ(app->school_name, "Riverside High School");
  // The header is untouched: as Update Name left it.
  EXPECT_EQ(text(app->title_label), "\xF0\x9F\x94\x94 Riverside High School");
  const std::string saved = read_file(settings_path());
  // The save keeps what START and the reset's STOP recorded: not ringing.
  EXPECT_EQ(saved, schedule::serialize_settings(schedule::default_schedule(),
                                                "Riverside High School",
                                                schedule::Json{{schedule::kRingingMember, false}}));
  const auto parsed = schedule::Json::parse(saved);
  EXPECT_EQ(parsed["school_name"], "Riverside High School");
  ASSERT_EQ(parsed["bells"].size(), 17u);
  EXPECT_EQ(parsed["bells"][0]["name"], "Alert Bell Start");
  EXPECT_EQ(parsed["bells"][16]["audioFile"], "end.mp3");

  // The rows stay plain while stopped.
  time.advance_ms(2000);
  expect_default_schedule();
}

TEST_F(FactoryResetTest, ResetScheduleSharesNoRecordWithTheDefaults) {
  start_edited();
  dialogs.answer_yes_no(true);
  press(app->reset_btn);
  app->bells[0]->set_text(schedule::member::name, "Edited after reset");
  app->bells[0]->set_text(schedule::member::time, "06:00");
  EXPECT_EQ(app->default_bells[0]->name(), "Alert Bell Start");
  EXPECT_EQ(app->default_bells[0]->time(), "07:27");

  // A second reset undoes the edit again.
  dialogs.answer_yes_no(true);
  press(app->reset_btn);
  expect_default_schedule();
  EXPECT_EQ(dialogs.of_kind("info").size(), 2u);
}

TEST_F(FactoryResetTest, CurrentMinutesBellRingsAgainAfterStart) {
  ScopedChdir in_dir(dir.path());
  dir.write("alert.mp3", "x");
  time.set(7, 27, 0, 200000);
  start_app();
  press(app->start_btn);
  time.advance_ms(1000);
  ASSERT_EQ(audio.played, std::vector<std::string>{"alert.mp3"});
  time.advance_ms(3000);
  ASSERT_EQ(audio.played.size(), 1u);  // once per minute while the guard holds it
  ASSERT_EQ(app->last_ring_minute, testing_support::rung_at("07:27"));

  dialogs.answer_yes_no(true);
  press(app->reset_btn);
  EXPECT_FALSE(app->last_ring_minute.has_value());
  EXPECT_EQ(audio.playing, "");
  expect_stopped();

  press(app->start_btn);
  time.advance_ms(1000);
  EXPECT_EQ(audio.played, (std::vector<std::string>{"alert.mp3", "alert.mp3"}));
  EXPECT_EQ(audio.playing, "alert.mp3");
  EXPECT_EQ(text(app->status_label), "\xF0\x9F\x94\x94 Alert Bell Start");
  EXPECT_EQ(app->last_ring_minute, testing_support::rung_at("07:27"));
  time.advance_ms(3000);
  EXPECT_EQ(audio.played.size(), 2u);
}

TEST_F(FactoryResetTest, BellRungWhileTheQuestionIsOpenRingsAgainAfterStart) {
  work_in_dir();
  dir.write("alert.mp3", "sound");
  time.set(7, 26, 59, 200000);
  start_app();
  press(app->start_btn);
  // The clock ticks into 07:27 while the question waits for an answer.
  bool advanced = false;
  dialogs.while_open([&] {
    if (!advanced) {
      advanced = true;
      time.advance_ms(1000);
    }
  });
  dialogs.answer_yes_no(true);
  press(app->reset_btn);
  ASSERT_TRUE(advanced);
  EXPECT_FALSE(app->last_ring_minute.has_value());
  expect_stopped();

  press(app->start_btn);
  time.advance_ms(1000);
  EXPECT_EQ(app->last_ring_minute, testing_support::rung_at("07:27"));
  EXPECT_EQ(text(app->status_label), "\xF0\x9F\x94\x94 Alert Bell Start");
}

TEST_F(FactoryResetTest, AnsweringNoChangesNothing) {
  time.set(7, 27, 0, 200000);
  start_edited();
  const std::string alert = dir.write("early.mp3", "x").string();
  app->bells[0]->set_text(schedule::member::audio_file, alert);
  ASSERT_TRUE(save_with_update_name());
  press(app->start_btn);
  const std::string file_before = read_file(settings_path());  // as START recorded it
  time.advance_ms(1000);
  ASSERT_EQ(audio.playing, alert);
  const Schedule bells_before = app->bells;
  const std::vector<std::string> rows_before = app->bell_list_frame.children();
  const std::string status_before = text(app->status_label);
  const int stops_before = audio.stops;

  dialogs.answer_yes_no(false);
  press(app->reset_btn);

  EXPECT_EQ(dialogs.asked, std::vector<AskedBox>{kResetQuestion});
  // RESET stands beside STOP: Return, after a misclick, answers no.
  EXPECT_EQ(dialogs.asked[0].default_answer, tk::Answer::no);
  EXPECT_TRUE(app->running);
  EXPECT_EQ(option(app->start_btn, "-state"), "disabled");
  EXPECT_EQ(option(app->stop_btn, "-state"), "normal");
  EXPECT_EQ(text(app->status_label), status_before);
  EXPECT_EQ(app->last_ring_minute, testing_support::rung_at("07:27"));
  EXPECT_EQ(audio.playing, alert);
  EXPECT_EQ(audio.stops, stops_before);
  EXPECT_EQ(app->bells, bells_before);  // the same records
  EXPECT_EQ(app->bells[0]->name(), "Early Alert");
  EXPECT_EQ(app->bells[16]->name(), "Choir");
  EXPECT_EQ(app->bell_list_frame.children(), rows_before);
  EXPECT_EQ(read_file(settings_path()), file_before);
  EXPECT_EQ(app->school_name, "Riverside High");
}

// A reset that cannot be saved is in force for this run only, and one box says so:
// no "Reset Complete" after the "Save Error".
TEST_F(FactoryResetTest, FailedSaveSaysInOneBoxThatTheResetIsInUseButNotSaved) {
  start_edited();
  const std::string file_before = read_file(settings_path());
  dialogs.answer_yes_no(true);
  {
    testing_support::UnwritableDir locked(dir.path());
    press(app->reset_btn);
  }

  ASSERT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(dialogs.asked[0], kResetQuestion);
  const std::string said =
      "The default bells are in use now, but the reset was not saved: it will be lost when "
      "Tolvane next starts.\n\nFailed to save settings: ";
  EXPECT_TRUE(testing_support::is_save_error(dialogs.asked[1], said));
  EXPECT_TRUE(dialogs.of_kind("info").empty()) << "no success after a failed save";

  // The reset stands in memory; the old file is untouched.
  expect_stopped();
  expect_default_schedule();
  EXPECT_EQ(app->school_name, "Riverside High");
  EXPECT_EQ(read_file(settings_path()), file_before);
}

// With a settings password set, RESET asks for it in the settings' own password
// dialog before its question; nothing short of the right password resets anything.
TEST_F(FactoryResetTest, WithAPasswordSetRequiresItBeforeTheQuestion) {
  const std::string password = "Bell tower 7";
  password::PasswordStore(password_path()).set_password(password);
  time.set(7, 35);
  start_edited();
  press(app->start_btn);
  const std::string file_before = read_file(settings_path());
  const Schedule bells_before = app->bells;
  auto gate = [&] {
    settle();
    std::vector<tk::Widget> gates = toplevels_titled("Authentication");
    return gates.size() == 1 ? gates[0] : tk::Widget();
  };
  auto nothing_reset = [&] {
    EXPECT_EQ(read_file(settings_path()), file_before) << "the file byte for byte";
    EXPECT_EQ(app->bells, bells_before);
    EXPECT_EQ(app->bells[0]->name(), "Early Alert");
    EXPECT_TRUE(app->running);
    EXPECT_TRUE(toplevels_titled("Settings").empty());
  };

  press(app->reset_btn);
  tk::Widget dialog = gate();
  ASSERT_TRUE(dialog.exists()) << "the password dialog";
  EXPECT_EQ(dialog.path(), app->password_dialog.path());
  EXPECT_EQ(interp->call({"grab", "current"}), dialog.path());
  EXPECT_TRUE(settle_until([&] {
    return interp->call({"focus", "-lastfor", dialog.path()}) == app->password_entry.path();
  })) << "the entry has the focus";
  EXPECT_TRUE(dialogs.asked.empty()) << "no question before the password";
  nothing_reset();

  // Wrong passwords, by the Enter button and by Return: refused, nothing reset.
  for (const std::string& typed : {std::string("wrong"), password + " ", std::string("")}) {
    for (bool by_return : {false, true}) {
      SCOPED_TRACE("'" + typed + "'" + (by_return ? " (Return)" : " (Enter)"));
      dialogs.asked.clear();
      app->password_entry.call("delete", {0, "end"});
      app->password_entry.call("insert", {0, typed});
      if (by_return) {
        interp->call({interp->call({"bind", app->password_entry.path(), "<Return>"})});
      } else {
        press(button(dialog, "\xE2\x9C\x93 Enter"));
      }
      EXPECT_EQ(dialogs.asked, (std::vector<AskedBox>{{"error", "Error", "Incorrect password!"}}));
      EXPECT_TRUE(dialog.exists());
      EXPECT_EQ(app->password_entry.call("get"), "");
      nothing_reset();
    }
  }
  dialogs.asked.clear();

  // Escape and Cancel close the dialog; nothing is reset, nothing asked.
  app->password_entry.call("insert", {0, password});
  interp->call({interp->call({"bind", dialog.path(), "<Escape>"})});
  EXPECT_FALSE(gate().exists());
  press(app->reset_btn);
  press(button(gate(), "\xE2\x9C\x97 Cancel"));
  EXPECT_FALSE(gate().exists());
  EXPECT_TRUE(dialogs.asked.empty());
  nothing_reset();

  // The right password, then "no" to the question: still nothing.
  press(app->reset_btn);
  app->password_entry.call("insert", {0, password});
  dialogs.answer_yes_no(false);
  press(button(gate(), "\xE2\x9C\x93 Enter"));
  EXPECT_FALSE(gate().exists());
  EXPECT_EQ(interp->call({"grab", "current"}), "");
  EXPECT_EQ(dialogs.asked, std::vector<AskedBox>{kResetQuestion});
  nothing_reset();

  // The right password and "yes": the reset, as without a password.
  dialogs.asked.clear();
  press(app->reset_btn);
  app->password_entry.call("insert", {0, password});
  dialogs.answer_yes_no(true);
  press(button(gate(), "\xE2\x9C\x93 Enter"));
  EXPECT_EQ(dialogs.asked, (std::vector<AskedBox>{kResetQuestion, kResetComplete}));
  expect_stopped();
  expect_default_schedule();
  // The reset's STOP recorded that the bells do not ring.
  EXPECT_EQ(read_file(settings_path()),
            schedule::serialize_settings(schedule::default_schedule(), "Riverside High",
                                         schedule::Json{{schedule::kRingingMember, false}}));
}

// A hash file that cannot be used never means that no password is needed: the dialog
// says why RESET is shut, and nothing it is given resets the bells.
TEST_F(FactoryResetTest, WithADamagedPasswordFileResetsNothing) {
  dir.write(password::kPasswordFileName, "this is not a hash\n");
  start_edited();
  const std::string file_before = read_file(settings_path());
  press(app->reset_btn);
  settle();
  std::vector<tk::Widget> gates = toplevels_titled("Authentication");
  ASSERT_EQ(gates.size(), 1u);
  ASSERT_TRUE(app->password_notice.exists());
  const std::string damaged =
      "The settings password file\n" + password_path().string() + "\n" +
      "is damaged: it does not hold a valid password hash, so the bells cannot be reset.\n"
      "To set the password again, run\n" + (dir.path() / "tolvane-passwd").string() +
      "\nand try again.";
  EXPECT_EQ(text(app->password_notice), damaged);
  app->password_entry.call("insert", {0, "this is not a hash"});
  press(button(gates[0], "\xE2\x9C\x93 Enter"));
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].title, "Error");
  EXPECT_EQ(dialogs.asked[0].text, damaged);
  press(button(gates[0], "\xE2\x9C\x97 Cancel"));
  EXPECT_EQ(read_file(settings_path()), file_before);
  EXPECT_EQ(app->bells[0]->name(), "Early Alert");
}

TEST_F(FactoryResetTest, StopsATestWhoseAutoStopThenStopsNothingElse) {
  start_app();
  const std::string theme = dir.write("theme.mp3", "x").string();
  app->bells[2]->set_text(schedule::member::audio_file, theme);
  press(tk::Widget(*interp,
                   interp->call_list({"winfo", "children", app->bell_frames[2].path()}).at(2)));
  time.run_due();  // the play's outcome
  ASSERT_EQ(audio.playing, theme);
  ASSERT_TRUE(app->test_audio_timer.has_value());
  const auto timer = *app->test_audio_timer;
  const size_t ten_second_timers = time.pending_with_delay(10000);

  time.advance_ms(3000);
  dialogs.answer_yes_no(true);
  press(app->reset_btn);
  EXPECT_EQ(audio.playing, "");
  EXPECT_EQ(app->test_audio_timer, timer);
  EXPECT_EQ(time.pending_with_delay(10000), ten_second_timers);
  EXPECT_EQ(toplevels_titled("Playing Audio").size(), 1u);

  // A sound that starts after the reset is not the test's: the test's auto-stop,
  // firing ten seconds after the test, leaves it playing.
  const std::string later = dir.write("later.mp3", "x").string();
  audio.play_file(later, nullptr);
  const int stops = audio.stops;
  time.advance_ms(7000);
  EXPECT_FALSE(app->test_audio_timer.has_value()) << "the auto-stop has fired";
  EXPECT_EQ(audio.playing, later);
  EXPECT_EQ(audio.stops, stops);
}

}  // namespace
