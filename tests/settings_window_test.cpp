// The settings window: its rows, Update Name, Add New Bell, Save All Changes and Close.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/app_fixture.hpp"

namespace {

using testing_support::AppTest;
using testing_support::read_file;

// Written as UTF-8 byte escapes, so the literal does not depend on the encoding of the source
// file. The header checks build on it: mark, one space, then the school name.
const char* const kBell = "\xF0\x9F\x94\x94";  // U+1F514

// The helpers read the live widgets through Tk and the settings file on disk, so a test can
// compare what is shown, what `app` holds in memory and what was saved; the tests below depend on
// these three differing at times.
class SettingsWindowTest : public AppTest {
 protected:
  // Opens the window the way the password gate does on success.
  tk::Widget open_window() {
    app->show_settings_window();
    // Pending Tk work has to run before the lookup and before any size is read, since `winfo
    // width` reports the real size only once the window has been laid out.
    settle();
    std::vector<tk::Widget> windows = toplevels_titled("Settings");
    EXPECT_EQ(windows.size(), 1u);
    // EXPECT_EQ records a failure but carries on, so an empty result must not reach back(). The
    // caller then gets a default Widget, which the first test catches with valid().
    return windows.empty() ? tk::Widget() : windows.back();
  }

  // Paths come in child order, and the tests rely on that order matching `app->bells`: index 0 is
  // the row marked #1, and back() is the bell added last.
  std::vector<std::string> rows() const { return app->bell_settings_frame.children(); }

  // Finds a widget by its grid position inside a row, so the tests are tied to the layout. In grid
  // row 0, column 0 is the number, 2 the name, 4 the time, 6 the end time and 7 the Save button;
  // in grid row 1, column 2 is the type and 4 the sound file. Moving a widget means changing these
  // numbers.
  tk::Widget cell(const std::string& row, int r, int c) const {
    std::vector<std::string> slaves = interp->call_list(
        {"grid", "slaves", row, "-row", std::to_string(r), "-column", std::to_string(c)});
    EXPECT_EQ(slaves.size(), 1u) << row << " row " << r << " column " << c;
    return tk::Widget(*interp, slaves.empty() ? std::string() : slaves.front());
  }

  bool has_notice(const std::string& message, const std::string& color) const {
    const std::vector<std::string> shown = coloured_notices();
    return std::find(shown.begin(), shown.end(), color + " \xE2\x9C\x93 " + message) != shown.end();
  }

  // Parses the file afresh on every call. A result kept in a variable does not follow later saves,
  // so it has to be assigned again after the next write.
  nlohmann::json file_json() const { return nlohmann::json::parse(read_file(settings_path())); }
};

TEST_F(SettingsWindowTest, ShowsOneNumberedRowPerBellBesideAUsableMainWindow) {
  start_app();
  tk::Widget window = open_window();
  ASSERT_TRUE(window.valid());
  EXPECT_EQ(interp->call({"wm", "title", window.path()}), "Settings");
  // An empty answer means that the window is tied to no master; with no grab held either, the main
  // window goes on taking input while this one is open.
  EXPECT_EQ(interp->call({"wm", "transient", window.path()}), "");
  EXPECT_EQ(interp->call({"grab", "current"}), "") << "the window is not modal";
  EXPECT_EQ(interp->call({"winfo", "width", window.path()}), "1100");
  EXPECT_EQ(interp->call({"winfo", "height", window.path()}), "700");
  EXPECT_EQ(app->school_name_entry.call("get"), "Tolvane");

  std::vector<std::string> r = rows();
  // These two are ASSERTs because the loop indexes both lists with the same i; a mismatch has to
  // end the test before that.
  ASSERT_EQ(r.size(), app->bells.size());
  ASSERT_EQ(r.size(), 17u);
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(text(cell(r[i], 0, 0)), "#" + std::to_string(i + 1));
    EXPECT_EQ(cell(r[i], 0, 2).call("get"), app->bells[i]->name());
    EXPECT_EQ(cell(r[i], 0, 4).call("get"), app->bells[i]->time());
    EXPECT_EQ(cell(r[i], 0, 6).call("get"), app->bells[i]->end_time());
  }
  for (const char* label : {"Update Name", "\xE2\x9E\x95 Add New Bell",
                            "\xF0\x9F\x92\xBE Save All Changes", "\xE2\x9C\x97 Close"}) {
    EXPECT_TRUE(button(window, label).valid()) << label;
  }
}

TEST_F(SettingsWindowTest, UpdateNameStoresTheTrimmedNameInMemoryHeaderAndFile) {
  struct Case {
    std::string typed, stored;
  } cases[] = {
      {"  Greenfield High  ", "Greenfield High"},
      {"\t St. Mary's \n", "St. Mary's"},
      {"Inner  spaces stay", "Inner  spaces stay"},
  };
  start_app();
  tk::Widget window = open_window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    type_into(app->school_name_entry, c.typed);
    press(button(window, "Update Name"));
    EXPECT_EQ(app->school_name, c.stored);
    EXPECT_EQ(text(app->title_label), std::string(kBell) + " " + c.stored);
    // The main window's title also starts as "Tolvane", so checking it after a rename to, say,
    // "Greenfield High" shows that only the header label follows the school name.
    EXPECT_EQ(interp->call({"wm", "title", "."}), "Tolvane");
    EXPECT_EQ(file_json()["school_name"], c.stored);
    EXPECT_TRUE(has_notice("School name updated!", "#00d98e"));
    // The message is the same for each case, so the notice must have expired before the next pass;
    // otherwise has_notice could be satisfied by the previous one.
    time.advance_ms(2000);
  }
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(SettingsWindowTest, BlankNameWarnsAndChangesNothing) {
  start_app();
  tk::Widget window = open_window();
  // Each value is empty once trimmed, including the mix of tab, spaces and newline, so all three
  // must take the same path as an entry left blank.
  for (const std::string typed : {"", "   ", "\t \n "}) {
    SCOPED_TRACE("'" + typed + "'");
    // Earlier boxes stay recorded, so without this the count of one below would fail on the second
    // pass.
    dialogs.asked.clear();
    type_into(app->school_name_entry, typed);
    press(button(window, "Update Name"));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0],
              (testing_support::AskedBox{"warning", "Warning", "School name cannot be empty!"}));
    EXPECT_EQ(app->school_name, "Tolvane");
    EXPECT_EQ(text(app->title_label), std::string(kBell) + " Tolvane");
    EXPECT_FALSE(std::filesystem::exists(settings_path())) << "nothing is saved";
    EXPECT_TRUE(notice_texts().empty());
  }
}

// A row's Save writes at once; Update Name writes the whole schedule in memory too, a
// bell added and not yet saved included.
TEST_F(SettingsWindowTest, UpdateNameAlsoWritesBellsAddedThatWereNeverSavedToTheFile) {
  start_app();
  tk::Widget window = open_window();
  std::string row = rows().at(1);
  type_into(cell(row, 0, 2), "Assembly");
  type_into(cell(row, 0, 4), "07:31");
  press(cell(row, 0, 7));  // the row's Save
  nlohmann::json saved = file_json();
  EXPECT_EQ(saved["bells"][1]["name"], "Assembly");
  EXPECT_EQ(saved["bells"][1]["time"], "07:31");
  // Saving one row writes the complete document, so the school name appears in the file though it
  // was never edited.
  EXPECT_EQ(saved["school_name"], "Tolvane");

  press(button(window, "\xE2\x9E\x95 Add New Bell"));
  EXPECT_EQ(file_json()["bells"].size(), 17u) << "Add New Bell writes nothing";
  type_into(app->school_name_entry, "North School");
  press(button(window, "Update Name"));
  saved = file_json();
  EXPECT_EQ(saved["school_name"], "North School");
  // Stops the test before index 17 is used: on a non-const JSON array, operator[] past the end
  // would grow the array with nulls instead of failing.
  ASSERT_EQ(saved["bells"].size(), 18u);
  EXPECT_EQ(saved["bells"][1]["name"], "Assembly");
  EXPECT_EQ(saved["bells"][17]["name"], "New Bell");
  EXPECT_EQ(saved["bells"][0]["name"], "Alert Bell Start");
}

TEST_F(SettingsWindowTest, AddedBellRingsAtNoonWithoutEnteringTheMainListOrTheFile) {
  start_app();
  settle();
  tk::Widget window = open_window();
  press(button(window, "\xE2\x9E\x95 Add New Bell"));

  std::vector<std::string> r = rows();
  ASSERT_EQ(r.size(), 18u);
  ASSERT_EQ(app->bells.size(), 18u);
  EXPECT_EQ(text(cell(r.back(), 0, 0)), "#18");
  EXPECT_EQ(cell(r.back(), 0, 2).call("get"), "New Bell");
  EXPECT_EQ(cell(r.back(), 0, 4).call("get"), "12:00");
  EXPECT_EQ(cell(r.back(), 0, 6).call("get"), "12:05");
  EXPECT_EQ(cell(r.back(), 1, 2).call("get"), "period");
  EXPECT_EQ(text(cell(r.back(), 1, 4)), "bell.mp3");
  EXPECT_TRUE(has_notice("New bell added! Configure it below.", "#00d98e"));

  // The answer has to be in place before the press, because the question is asked while Close is
  // being handled.
  dialogs.answer_yes_no_cancel(tk::Answer::no);  // close without saving
  press(button(window, "\xE2\x9C\x97 Close"));
  EXPECT_EQ(dialogs.of_kind("yesnocancel").size(), 1u);
  EXPECT_FALSE(window.exists());
  // Closing with "no" drops neither the new bell from `app->bells` nor rebuilds the main list, so
  // memory holds 18 bells while 17 frames are shown. The ringing check further down rests on this.
  EXPECT_EQ(app->bell_frames.size(), 17u) << "the main list keeps its last rebuild";
  for (const std::string& p : descendants(app->bell_list_frame.path())) {
    if (interp->call({"winfo", "class", p}) == "Label") {
      EXPECT_NE(interp->call({p, "cget", "-text"}), "New Bell");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(settings_path()));

  // "bell.mp3" is looked up from the working directory.
  const std::filesystem::path cwd = std::filesystem::current_path();
  dir.write("bell.mp3", "not really audio");
  std::filesystem::current_path(dir.path());
  app->start_system();
  // Starts 1.5 seconds before noon; 3000 ms later the clock reads 12:00:01.5, so the run crosses
  // 12:00:00 and stays within that minute.
  time.set(11, 59, 58, 500000);
  time.advance_ms(3000);
  // The working directory belongs to the whole process, so it is put back before the checks and
  // before later tests run.
  std::filesystem::current_path(cwd);
  EXPECT_EQ(text(app->status_label), std::string(kBell) + " New Bell");
  EXPECT_EQ(app->last_ring_minute, testing_support::rung_at("12:00"));
  // Comparing the whole list also proves that the bell played once, not again later in the same
  // minute.
  EXPECT_EQ(audio.played, std::vector<std::string>{"bell.mp3"});

  // Nothing was saved, so a restart has the defaults again.
  app.reset();
  start_app();
  EXPECT_EQ(app->bells.size(), 17u);
}

TEST_F(SettingsWindowTest, SaveAllChangesWritesRebuildsConfirmsAndCloses) {
  start_app();
  tk::Widget window = open_window();
  press(button(window, "\xE2\x9E\x95 Add New Bell"));
  time.advance_ms(2000);  // the "added" notice is gone
  press(button(window, "\xF0\x9F\x92\xBE Save All Changes"));

  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_FALSE(window.exists());
  // Saving rebuilds the main list from memory, so the added bell now has a frame, unlike after
  // closing without saving.
  EXPECT_EQ(app->bell_frames.size(), 18u);
  // Compares the complete list, which is why the earlier notice had to expire first.
  EXPECT_EQ(notice_texts(), std::vector<std::string>{"\xE2\x9C\x93 All changes saved successfully!"});
  EXPECT_TRUE(has_notice("All changes saved successfully!", "#3498db"));
  nlohmann::json saved = file_json();
  ASSERT_EQ(saved["bells"].size(), 18u);
  EXPECT_EQ(saved["bells"][17]["name"], "New Bell");
  EXPECT_EQ(saved["school_name"], "Tolvane");
}

TEST_F(SettingsWindowTest, SaveAllChangesThatCannotWriteReportsRebuildsAndClosesWithoutSuccess) {
  start_app();
  tk::Widget window = open_window();
  press(button(window, "\xE2\x9E\x95 Add New Bell"));
  time.advance_ms(2000);
  tk::Widget save = button(window, "\xF0\x9F\x92\xBE Save All Changes");
  {
    // The block limits `locked` to the press itself, so it is gone before the checks and the
    // fixture's own clean-up touch the directory.
    testing_support::UnwritableDir locked(dir.path());
    press(save);
  }
  ASSERT_EQ(dialogs.asked.size(), 1u);
  const std::string said =
      "The changes are in use now, but they were not saved: they will be lost when Tolvane next "
      "starts.\n\nFailed to save settings: ";
  EXPECT_TRUE(testing_support::is_save_error(dialogs.asked[0], said));
  EXPECT_FALSE(std::filesystem::exists(settings_path()));
  EXPECT_EQ(app->bell_frames.size(), 18u) << "the main list is rebuilt anyway";
  EXPECT_FALSE(window.exists());
  EXPECT_TRUE(notice_texts().empty()) << "no success notice";
  // A failed write does not undo the change in memory: the 18th bell stays in use for this run.
  EXPECT_EQ(app->bells.size(), 18u);
}

// The new name is in force for this run only, and one box says so: no "School name
// updated!" notice after the "Save Error".
TEST_F(SettingsWindowTest, UpdateNameThatCannotWriteKeepsTheNameAndSaysInOneBoxItIsNotSaved) {
  start_app();
  tk::Widget window = open_window();
  type_into(app->school_name_entry, "Hill School");
  tk::Widget update = button(window, "Update Name");
  {
    testing_support::UnwritableDir locked(dir.path());
    press(update);
  }
  ASSERT_EQ(dialogs.asked.size(), 1u);
  const std::string said =
      "The school name 'Hill School' is in use now, but it was not saved: it will be lost when "
      "Tolvane next starts.\n\nFailed to save settings: ";
  EXPECT_TRUE(testing_support::is_save_error(dialogs.asked[0], said));
  EXPECT_FALSE(std::filesystem::exists(settings_path()));
  EXPECT_EQ(app->school_name, "Hill School");
  EXPECT_EQ(text(app->title_label), std::string(kBell) + " Hill School");
  EXPECT_TRUE(notice_texts().empty()) << "no success notice after a failed save";
  // Unlike Save All Changes, which closes the window even when the write fails, Update Name leaves
  // it open.
  EXPECT_TRUE(window.exists());
}

TEST_F(SettingsWindowTest, NamesBeyondAsciiReachScheduleFileAndHeaderUnchanged) {
  const std::string names[] = {
      "Caf\xC3\xA9 \xF0\x9F\x94\x94",                      // é and U+1F514
      "\xF0\x90\x8D\x88 \xE5\xAD\xA6\xE6\xA0\xA1",         // U+10348 and CJK
      "\xF0\x9F\x98\x80\xF0\x9F\x98\x80x\xF0\x9F\x8E\x93",  // adjacent emoji
  };
  start_app();
  tk::Widget window = open_window();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    type_into(app->school_name_entry, name);
    // Checked before the button is pressed, so that a name damaged on its way through the Tk entry
    // is told apart from one damaged by the update or the save.
    EXPECT_EQ(app->school_name_entry.call("get"), name);
    press(button(window, "Update Name"));
    EXPECT_EQ(app->school_name, name);
    EXPECT_EQ(text(app->title_label), std::string(kBell) + " " + name);
    EXPECT_EQ(file_json()["school_name"].get<std::string>(), name);
  }
  // Typed one character at a time, as keystrokes arrive.
  interp->call({app->school_name_entry.path(), "delete", "0", "end"});
  // Characters such as U+1F514 and U+10348 lie beyond the 16-bit range and take four UTF-8 bytes,
  // or two surrogates in UTF-16. Each is inserted whole, next to one-byte and two-byte characters,
  // so a conversion that splits or miscounts them would show in the joined name.
  for (const std::string piece : {"\xF0\x9F\x94\x94", "A", "\xC3\xA9", "\xF0\x90\x8D\x88"}) {
    interp->call({app->school_name_entry.path(), "insert", "end", piece});
  }
  // The literal is split before the A because a hex escape takes in every hex digit that follows:
  // unsplit, \x94A would be read as a single escape too large for a char.
  const std::string typed = "\xF0\x9F\x94\x94" "A\xC3\xA9\xF0\x90\x8D\x88";
  press(button(window, "Update Name"));
  EXPECT_EQ(app->school_name, typed);
  EXPECT_EQ(file_json()["school_name"].get<std::string>(), typed);
  EXPECT_TRUE(dialogs.asked.empty());

  // And the name comes back from the file at the next start.
  app.reset();
  start_app();
  // The new `app` starts without the old one's memory, so this name can have come only from the
  // file.
  EXPECT_EQ(app->school_name, typed);
  EXPECT_EQ(text(app->title_label), std::string(kBell) + " " + typed);
}

}  // namespace
