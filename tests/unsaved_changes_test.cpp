// Nothing typed or changed is lost without a question: Save All Changes takes
// every field typed in the settings window, and ✗ Close and the main window's
// close button ask whether to save whatever is not yet in the file.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/bell_checks.hpp"
#include "support/app_fixture.hpp"

namespace {

using schedule::Schedule;
using testing_support::AppTest;
using testing_support::AskedBox;
using testing_support::read_file;

const char* const kBell = "\xF0\x9F\x94\x94";  // U+1F514
const char* const kSaveAll = "\xF0\x9F\x92\xBE Save All Changes";
const char* const kClose = "\xE2\x9C\x97 Close";
const AskedBox kQuestion{"yesnocancel", "Unsaved Changes", "Save the changes before closing?"};

using namespace testing_support::editor_row;

// The sound file the "sound chosen" edit picks: one that is there, so the upload takes it.
std::string chosen_sound;

class UnsavedChangesTest : public AppTest {
 public:
  // For the tables' steps below.
  using AppTest::app;
  using AppTest::dialogs;
  using AppTest::press;
  using AppTest::cell;
  using AppTest::type_into;

  // A fresh start on the defaults (or on this file), in a new toolkit when the
  // last case's close button ended the old one.
  void restart(const char* settings = nullptr) {
    app.reset();
    if (!interp->main_window_exists()) {
      EXPECT_TRUE(interp->background_errors().empty()) << interp->background_errors().front();
      interp.reset();
      interp = std::make_unique<tk::Interp>();
    }
    std::filesystem::remove(settings_path());
    if (settings) dir.write(schedule::kSettingsFileName, settings);
    chosen_sound = dir.write("ring.mp3", "sound").string();
    dialogs = testing_support::ScriptedDialogs();  // no answer left over from the last case
    start_app();
  }

  tk::Widget open_window() {
    app->show_settings_window();
    settle();
    std::vector<tk::Widget> windows = toplevels_titled("Settings");
    EXPECT_EQ(windows.size(), 1u);
    window_ = windows.empty() ? tk::Widget() : windows.back();
    return window_;
  }
  bool window_open() const { return !toplevels_titled("Settings").empty(); }

  void choose_type(size_t row, const std::string& type) const { cell(row, kType).call("set", {type}); }

  void press_in_window(const char* label) const { press(button(window_, label)); }
  // The main window's close button, as the window manager's WM_DELETE_WINDOW runs it.
  void close_main_window() const {
    const std::string handler = interp->call({"wm", "protocol", ".", "WM_DELETE_WINDOW"});
    ASSERT_FALSE(handler.empty()) << "the main window's close button has a handler";
    interp->call({handler});
  }
  bool main_window_open() const { return interp->main_window_exists(); }

  std::string file() const {
    return std::filesystem::exists(settings_path()) ? read_file(settings_path()) : std::string();
  }
  static std::string file_of(const Schedule& bells, const std::string& school_name) {
    return schedule::serialize_settings(bells, school_name);
  }
  // The settings file holds exactly these bytes (none: no file); else the first line that differs.
  ::testing::AssertionResult file_holds(const std::string& want) const {
    return same_text(file(), want);
  }
  // What is in memory would be written as exactly these bytes.
  ::testing::AssertionResult memory_holds(const std::string& want) const {
    return same_text(file_of(app->bells, app->school_name), want);
  }
  static ::testing::AssertionResult same_text(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    const size_t line_start = want.rfind('\n', at) == std::string::npos ? 0 : want.rfind('\n', at) + 1;
    auto line_at = [&](const std::string& text) {
      if (line_start >= text.size()) return std::string("(end)");
      return text.substr(line_start, text.find('\n', line_start) - line_start);
    };
    return ::testing::AssertionFailure()
           << (got.empty() ? "nothing" : "the text") << " differs at byte " << at << ": has '"
           << line_at(got) << "', not '" << line_at(want) << "'";
  }
  std::vector<AskedBox> questions() const { return dialogs.of_kind("yesnocancel"); }

  // The name shown in a row of the main list.
  std::string listed_name(size_t row) const {
    const std::vector<std::string> parts = app->bell_frames.at(row).children();
    const std::vector<std::string> labels = interp->call_list({"winfo", "children", parts.at(1)});
    return interp->call({labels.at(0), "cget", "-text"});
  }

  tk::Widget window_;
};

// What the operator typed into the window, and what the file must then hold.
struct Typing {
  const char* what;
  std::function<void(UnsavedChangesTest&)> type;
  std::function<void(Schedule&)> change;  // applied to the defaults
  std::string school_name;
};

TEST_F(UnsavedChangesTest, SaveAllChangesTakesEveryFieldTypedThenSavesRebuildsAndCloses) {
  const std::string cafe = "Caf\xC3\xA9 " + std::string(kBell);
  Typing cases[] = {
      {"the school name, spaces around it",
       [](UnsavedChangesTest& t) { t.type_into(t.app->school_name_entry, "  Greenfield High \t"); },
       [](Schedule&) {}, "Greenfield High"},
      {"a row's name",
       [](UnsavedChangesTest& t) { t.type_into(1, kName, "Assembly"); },
       [](Schedule& b) { b[1]->set_text("name", "Assembly"); }, "Tolvane"},
      {"every field of two rows, and the name",
       [&](UnsavedChangesTest& t) {
         t.type_into(t.app->school_name_entry, "North School");
         t.type_into(0, kName, cafe);
         t.type_into(0, kStart, "7:26");
         t.type_into(0, kEnd, "7.29");
         t.choose_type(0, "song");
         t.type_into(16, kStart, "13:40");
         t.type_into(16, kEnd, "13:45");
       },
       [&](Schedule& b) {
         b[0]->set_text("name", cafe);
         b[0]->set_text("time", "07:26");  // stored as HH:MM
         b[0]->set_text("endTime", "07:29");
         b[0]->set_text("type", "song");
         b[16]->set_text("time", "13:40");
         b[16]->set_text("endTime", "13:45");
       },
       "North School"},
  };
  start_app();
  for (const Typing& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    open_window();
    c.type(*this);
    press_in_window(kSaveAll);

    Schedule want = schedule::default_schedule();
    c.change(want);
    EXPECT_TRUE(file_holds(file_of(want, c.school_name)));
    EXPECT_EQ(app->school_name, c.school_name);
    EXPECT_EQ(text(app->title_label), std::string(kBell) + " " + c.school_name);
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(listed_name(i), want[i]->name()) << i;
    EXPECT_EQ(notice_texts(), std::vector<std::string>{"\xE2\x9C\x93 All changes saved successfully!"})
        << "no row's own notice";
    EXPECT_FALSE(window_open());
    EXPECT_TRUE(dialogs.asked.empty());
    // All is in the file now: closing asks nothing.
    close_main_window();
    EXPECT_FALSE(main_window_open());
    EXPECT_TRUE(dialogs.asked.empty());
  }
}

TEST_F(UnsavedChangesTest, SaveAllChangesWithABlankNameWarnsTakesNothingAndStaysOpen) {
  start_app();
  for (const std::string blank : {"", "   ", "\t\n"}) {
    SCOPED_TRACE("'" + blank + "'");
    restart();
    open_window();
    type_into(app->school_name_entry, blank);
    type_into(1, kName, "Assembly");
    press_in_window(kSaveAll);
    EXPECT_EQ(dialogs.asked,
              (std::vector<AskedBox>{{"warning", "Warning", "School name cannot be empty!"}}));
    EXPECT_FALSE(std::filesystem::exists(settings_path())) << "nothing saved";
    EXPECT_TRUE(window_open());
    EXPECT_EQ(app->school_name, "Tolvane");
    EXPECT_EQ(text(app->title_label), std::string(kBell) + " Tolvane");
    EXPECT_EQ(app->bells[1]->name(), "Worship Start") << "no row taken either";
    EXPECT_EQ(cell(1, kName).call("get"), "Assembly") << "the typed text stays in its field";
    EXPECT_TRUE(notice_texts().empty());
  }
}

// A start or end time that does not parse would never ring. Save All Changes, and
// the close question's Yes, name the row, the field and its text and how a time is
// written; they take and save nothing, and the window stays with what is typed in it.
TEST_F(UnsavedChangesTest, SaveAllChangesRefusesATimeThatDoesNotParseAndSavesNothing) {
  const std::string form =
      "\nEnter times as HH:MM on the 24-hour clock, for example 07:50 or 13:30."
      "\nNothing has been saved.";
  struct Case {
    const char* what;
    size_t row;
    Cell field;
    std::string typed, warning;
  } cases[] = {
      {"letters", 3, kStart, "abc", "Bell #4 (Period 1): Start time 'abc' is not a valid time."},
      {"out of range", 3, kStart, "25:99", "Bell #4 (Period 1): Start time '25:99' is not a valid time."},
      {"one digit after a dot", 3, kStart, "8.3",
       "Bell #4 (Period 1): Start time '8.3' is not a valid time."},
      {"seconds", 3, kStart, "07:50:00",
       "Bell #4 (Period 1): Start time '07:50:00' is not a valid time."},
      {"an end time", 16, kEnd, "13:34:00",
       "Bell #17 (End Bell): End time '13:34:00' is not a valid time."},
      {"emptied", 0, kEnd, "", "Bell #1 (Alert Bell Start): End time is empty."},
      {"a nameless row", 1, kStart, "8h3", "Bell #2: Start time '8h3' is not a valid time."},
  };
  const std::string saved = file_of(schedule::default_schedule(), "Tolvane");
  start_app();
  for (const Case& c : cases) {
    for (const char* how : {"Save All Changes", "Close, answered yes", "main window, answered yes"}) {
      SCOPED_TRACE(std::string(c.what) + " at " + how);
      restart(saved.c_str());
      open_window();
      // Other fields typed too, and a row saved earlier in memory: none of it is taken.
      type_into(app->school_name_entry, "Hill School");
      type_into(5, kName, "Second Period");
      type_into(c.row, kName, c.row == 1 ? "" : app->bells[c.row]->name());
      type_into(c.row, c.field, c.typed);
      const std::string memory = file_of(app->bells, app->school_name);
      dialogs.answer_yes_no_cancel(tk::Answer::yes);
      if (how[0] == 'S') {
        press_in_window(kSaveAll);
      } else if (how[0] == 'C') {
        press_in_window(kClose);
      } else {
        close_main_window();
      }
      std::vector<AskedBox> want;
      if (how[0] != 'S') want.push_back(kQuestion);
      want.push_back({"warning", "Warning", c.warning + form});
      EXPECT_EQ(dialogs.asked, want);
      EXPECT_TRUE(file_holds(saved)) << "nothing written";
      EXPECT_TRUE(memory_holds(memory)) << "nothing taken";
      EXPECT_TRUE(main_window_open());
      ASSERT_TRUE(window_open());
      EXPECT_EQ(cell(c.row, c.field).call("get"), c.typed) << "the typed text stays to be mended";
      EXPECT_EQ(cell(5, kName).call("get"), "Second Period");
      EXPECT_EQ(app->school_name_entry.call("get"), "Hill School");
      EXPECT_EQ(text(app->title_label), std::string(kBell) + " Tolvane");
      EXPECT_TRUE(notice_texts().empty());
    }
  }
  // Mended, Save All Changes takes and saves everything.
  type_into(1, kName, "Worship Start");
  type_into(1, kStart, " 7.30 am");
  dialogs.asked.clear();
  press_in_window(kSaveAll);
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_FALSE(window_open());
  Schedule want = schedule::default_schedule();
  want[1]->set_text("time", "07:30");
  want[5]->set_text("name", "Second Period");
  EXPECT_TRUE(file_holds(file_of(want, "Hill School")));
}

// Every row that stops Save All Changes is named in one warning, whatever the kind: a
// time that cannot be read, an end before its start, bells typed into one minute.
TEST_F(UnsavedChangesTest, SaveAllChangesNamesEveryRowThatStopsItInOneWarning) {
  struct Typed {
    size_t row;
    Cell field;
    std::string text;
  };
  struct Case {
    const char* what;
    std::vector<Typed> typed;
    std::vector<std::string> lines;  // the warning's, before its closing line
  } cases[] = {
      {"three mistyped rows",
       {{2, kStart, "7.4"}, {5, kEnd, "9:1O"}, {11, kStart, "noon"}},
       {"Bell #3 (School Theme): Start time '7.4' is not a valid time.",
        "Bell #6 (Period 2): End time '9:1O' is not a valid time.",
        "Bell #12 (Period 6): Start time 'noon' is not a valid time.", editor::kTimeForm}},
      {"an end before its start",
       {{3, kStart, "08:28"}, {3, kEnd, "07:29"}},
       {"Bell #4 (Period 1): End time '07:29' is before start time '08:28'.", editor::kOrderAdvice}},
      {"two rows typed into one minute, written two ways",
       {{9, kStart, "11.30"}, {9, kEnd, "11:35"}},
       {"Bell #10 (Meditation) and Bell #12 (Period 6) both start at 11:30.", editor::kMinuteAdvice}},
      {"one of each",
       {{0, kStart, "x"}, {4, kEnd, "08:00"}, {16, kStart, "1:30 pm"}},
       {"Bell #1 (Alert Bell Start): Start time 'x' is not a valid time.",
        "Bell #5 (register): End time '08:00' is before start time '08:25'.",
        "Bell #16 (Worship End) and Bell #17 (End Bell) both start at 13:30.", editor::kTimeForm,
        editor::kOrderAdvice, editor::kMinuteAdvice}},
  };
  const std::string saved = file_of(schedule::default_schedule(), "Tolvane");
  start_app();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart(saved.c_str());
    open_window();
    for (const Typed& t : c.typed) type_into(t.row, t.field, t.text);
    const std::string memory = file_of(app->bells, app->school_name);
    press_in_window(kSaveAll);
    std::string warning;
    for (const std::string& line : c.lines) warning += line + "\n";
    EXPECT_EQ(dialogs.asked,
              (std::vector<AskedBox>{{"warning", "Warning", warning + "Nothing has been saved."}}));
    EXPECT_TRUE(file_holds(saved)) << "nothing written";
    EXPECT_TRUE(memory_holds(memory)) << "nothing taken";
    ASSERT_TRUE(window_open());
    for (const Typed& t : c.typed) EXPECT_EQ(cell(t.row, t.field).call("get"), t.text);
  }
}

// One way to leave something unsaved in the window, and what the file holds
// once it is saved. A typed edit is lost by "No"; a change in memory stays.
struct Edit {
  const char* what;
  bool in_memory;
  std::function<void(UnsavedChangesTest&)> make;
  std::function<void(Schedule&)> change;
  std::string school_name = "Tolvane";
};

std::vector<Edit> edits() {
  return {
      {"school name typed", false,
       [](UnsavedChangesTest& t) { t.type_into(t.app->school_name_entry, "Hill School"); },
       [](Schedule&) {}, "Hill School"},
      {"row name typed", false, [](UnsavedChangesTest& t) { t.type_into(2, kName, "Anthem"); },
       [](Schedule& b) { b[2]->set_text("name", "Anthem"); }},
      {"start typed", false, [](UnsavedChangesTest& t) { t.type_into(3, kStart, "07:51"); },
       [](Schedule& b) { b[3]->set_text("time", "07:51"); }},
      {"end typed", false, [](UnsavedChangesTest& t) { t.type_into(3, kEnd, "08:24"); },
       [](Schedule& b) { b[3]->set_text("endTime", "08:24"); }},
      {"type chosen", false, [](UnsavedChangesTest& t) { t.choose_type(4, "interval"); },
       [](Schedule& b) { b[4]->set_text("type", "interval"); }},
      {"bell added", true,
       [](UnsavedChangesTest& t) { t.press_in_window("\xE2\x9E\x95 Add New Bell"); },
       [](Schedule& b) { b.push_back(schedule::new_bell()); }},
  };
}

// What a row's Save, a confirmed Delete and a chosen sound write at once.
std::vector<Edit> written_at_once() {
  return {
      {"row saved", true,
       [](UnsavedChangesTest& t) {
         t.type_into(0, kName, "Morning Alert");
         t.press(t.cell(0, kSave));
       },
       [](Schedule& b) { b[0]->set_text("name", "Morning Alert"); }},
      {"bell deleted", true,
       [](UnsavedChangesTest& t) {
         t.dialogs.answer_yes_no(true);
         t.press(t.cell(0, kDelete));
       },
       [](Schedule& b) { b.erase(b.begin()); }},
      {"sound chosen", true,
       [](UnsavedChangesTest& t) {
         t.dialogs.answer_open_file(chosen_sound);
         t.press(t.cell(5, kUpload));
       },
       [](Schedule& b) { b[5]->set_text("audioFile", chosen_sound); }},
  };
}

// A row's Save, a confirmed Delete and Upload write the file at once: nothing of them
// is left unsaved, and neither close asks.
TEST_F(UnsavedChangesTest, RowSaveDeleteAndUploadLeaveNothingToAskAbout) {
  start_app();
  for (const Edit& e : written_at_once()) {
    SCOPED_TRACE(e.what);
    restart();
    open_window();
    e.make(*this);
    time.advance_ms(2000);  // the chosen file is checked; the notice has gone
    Schedule changed = schedule::default_schedule();
    e.change(changed);
    EXPECT_TRUE(file_holds(file_of(changed, e.school_name)));
    EXPECT_FALSE(app->has_unsaved_changes());
    dialogs.asked.clear();
    press_in_window(kClose);
    EXPECT_TRUE(questions().empty());
    EXPECT_FALSE(window_open());
    close_main_window();
    EXPECT_TRUE(questions().empty());
    EXPECT_FALSE(main_window_open());
  }
}

TEST_F(UnsavedChangesTest, CloseAsksAboutAnythingUnsavedAndDoesWhatTheAnswerSays) {
  start_app();
  for (const Edit& e : edits()) {
    for (tk::Answer answer : {tk::Answer::yes, tk::Answer::no, tk::Answer::cancel}) {
      SCOPED_TRACE(std::string(e.what) + ", answered " +
                   (answer == tk::Answer::yes ? "yes" : answer == tk::Answer::no ? "no" : "cancel"));
      restart();
      open_window();
      e.make(*this);
      dialogs.asked.clear();
      time.advance_ms(2000);  // the edit's own notice has gone
      dialogs.answer_yes_no_cancel(answer);
      press_in_window(kClose);
      EXPECT_EQ(questions(), std::vector<AskedBox>{kQuestion});

      Schedule changed = schedule::default_schedule();
      e.change(changed);
      switch (answer) {
        case tk::Answer::yes:
          // As Save All Changes: taken, saved, main list rebuilt, notice, closed.
          EXPECT_TRUE(file_holds(file_of(changed, e.school_name)));
          EXPECT_FALSE(window_open());
          EXPECT_EQ(app->bell_frames.size(), changed.size());
          EXPECT_EQ(text(app->title_label), std::string(kBell) + " " + e.school_name);
          EXPECT_EQ(notice_texts(),
                    std::vector<std::string>{"\xE2\x9C\x93 All changes saved successfully!"});
          break;
        case tk::Answer::no:
          EXPECT_TRUE(file_holds(""));
          EXPECT_FALSE(window_open());
          EXPECT_TRUE(memory_holds(e.in_memory ? file_of(changed, e.school_name)
                                               : file_of(schedule::default_schedule(), "Tolvane")))
              << "a change in memory stays; typed text goes with its window";
          break;
        case tk::Answer::cancel:
          EXPECT_TRUE(file_holds(""));
          EXPECT_TRUE(window_open());
          // Still unsaved: Save All Changes now writes the same.
          press_in_window(kSaveAll);
          EXPECT_TRUE(file_holds(file_of(changed, e.school_name)));
          break;
      }
      // Whatever stayed in memory only is asked about again at the main window.
      dialogs.asked.clear();
      dialogs.answer_yes_no_cancel(tk::Answer::cancel);
      close_main_window();
      EXPECT_EQ(questions().size(), answer == tk::Answer::no && e.in_memory ? 1u : 0u);
      EXPECT_EQ(main_window_open(), !questions().empty());
    }
  }
}

TEST_F(UnsavedChangesTest, CloseWithNothingUnsavedAsksNothing) {
  const char* const kUntyped = R"({
  "bells": [
    {"name": "Untyped", "time": "08:00", "endTime": "08:10", "audioFile": "a.mp3", "editable": true}
  ],
  "school_name": "Hill School"
})";
  struct Case {
    const char* what;
    const char* file;  // loaded at start, or none
    std::function<void(UnsavedChangesTest&)> act;
  } cases[] = {
      {"opened and closed", nullptr, [](UnsavedChangesTest&) {}},
      {"typed, then typed back", nullptr,
       [](UnsavedChangesTest& t) {
         t.type_into(t.app->school_name_entry, "Other");
         t.type_into(t.app->school_name_entry, "  Tolvane ");  // Update Name would take "Tolvane"
         t.type_into(1, kName, "Other");
         t.type_into(1, kName, "Worship Start");
       }},
      {"a record without a type, shown as period", kUntyped, [](UnsavedChangesTest&) {}},
      {"a name with spaces around it in the file", R"({"bells": [], "school_name": "  Spaced "})",
       [](UnsavedChangesTest&) {}},
      {"saved by Update Name", nullptr,
       [](UnsavedChangesTest& t) {
         t.type_into(0, kName, "Morning Alert");
         t.press(t.cell(0, kSave));
         t.type_into(t.app->school_name_entry, "Hill School");
         t.press_in_window("Update Name");
       }},
  };
  start_app();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart(c.file);
    open_window();
    c.act(*this);
    const std::string saved = file();
    dialogs.asked.clear();
    press_in_window(kClose);
    EXPECT_TRUE(questions().empty());
    EXPECT_FALSE(window_open());
    EXPECT_TRUE(file_holds(saved)) << "closing writes nothing";
    close_main_window();
    EXPECT_TRUE(questions().empty());
    EXPECT_FALSE(main_window_open());
    EXPECT_TRUE(file_holds(saved));
  }
}

TEST_F(UnsavedChangesTest, MainWindowCloseButtonAsksAndEndsOnlyWhenNothingIsLost) {
  struct Case {
    const char* what;
    std::function<void(UnsavedChangesTest&)> act;  // before the close button
    tk::Answer answer;
    bool asked, ends;
    std::string file;  // afterwards
    std::string entry_kept = {};  // the name entry's text, when the settings window stays
  };
  Schedule morning = schedule::default_schedule();
  morning[0]->set_text("name", "Morning Alert");
  Schedule added = schedule::default_schedule();
  added.push_back(schedule::new_bell());
  const auto bell_added_window_closed = [](UnsavedChangesTest& t) {
    t.open_window();
    t.press_in_window("\xE2\x9E\x95 Add New Bell");  // in memory only
    t.dialogs.answer_yes_no_cancel(tk::Answer::no);
    t.press_in_window(kClose);
  };
  const auto typed_in_open_window = [](UnsavedChangesTest& t) {
    t.open_window();
    t.type_into(0, kName, "Morning Alert");
    t.type_into(t.app->school_name_entry, "Hill School");
  };
  const auto blank_name_typed = [](UnsavedChangesTest& t) {
    t.open_window();
    t.type_into(0, kName, "Morning Alert");
    t.type_into(t.app->school_name_entry, " ");
  };
  Case cases[] = {
      {"nothing changed", [](UnsavedChangesTest&) {}, tk::Answer::cancel, false, true, ""},
      {"settings open, nothing typed", [](UnsavedChangesTest& t) { t.open_window(); },
       tk::Answer::cancel, false, true, ""},
      {"a bell added, its window closed: yes", bell_added_window_closed, tk::Answer::yes, true, true,
       file_of(added, "Tolvane")},
      {"a bell added, its window closed: no", bell_added_window_closed, tk::Answer::no, true, true, ""},
      {"a bell added, its window closed: cancel", bell_added_window_closed, tk::Answer::cancel, true,
       false, ""},
      {"typed in the open window: yes", typed_in_open_window, tk::Answer::yes, true, true,
       file_of(morning, "Hill School")},
      {"typed in the open window: no", typed_in_open_window, tk::Answer::no, true, true, ""},
      {"typed in the open window: cancel", typed_in_open_window, tk::Answer::cancel, true, false, "",
       "Hill School"},
      {"blank name typed: yes warns and stays", blank_name_typed, tk::Answer::yes, true, false, "",
       " "},
  };
  start_app();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    c.act(*this);
    dialogs.asked.clear();
    dialogs.answer_yes_no_cancel(c.answer);
    close_main_window();
    EXPECT_EQ(questions().size(), c.asked ? 1u : 0u);
    if (c.asked && !questions().empty()) {
      EXPECT_EQ(questions()[0], kQuestion);
    }
    EXPECT_EQ(main_window_open(), !c.ends);
    EXPECT_TRUE(file_holds(c.file));
    if (!c.entry_kept.empty()) {
      // Kept: the window and what is typed in it are still there.
      ASSERT_TRUE(window_open());
      EXPECT_EQ(app->school_name_entry.call("get"), c.entry_kept);
      EXPECT_EQ(cell(0, kName).call("get"), "Morning Alert");
    }
    const bool warned = c.answer == tk::Answer::yes && !c.ends;
    EXPECT_EQ(dialogs.of_kind("warning").size(), warned ? 1u : 0u);
  }
}

TEST_F(UnsavedChangesTest, MainWindowStaysWhenTheSaveFailsAndEndsOnceItSucceeds) {
  start_app();
  open_window();
  type_into(1, kName, "Assembly");
  dialogs.answer_yes_no_cancel(tk::Answer::yes);
  {
    testing_support::UnwritableDir locked(dir.path());
    close_main_window();
  }
  EXPECT_EQ(questions(), std::vector<AskedBox>{kQuestion});
  ASSERT_EQ(dialogs.of_kind("error").size(), 1u);
  EXPECT_EQ(dialogs.of_kind("error")[0].title, "Save Error");
  EXPECT_TRUE(main_window_open()) << "the program does not end and lose the change";
  EXPECT_EQ(app->bells[1]->name(), "Assembly") << "taken into memory";
  EXPECT_FALSE(std::filesystem::exists(settings_path()));

  // Asked again, now that the folder can be written.
  dialogs.asked.clear();
  dialogs.answer_yes_no_cancel(tk::Answer::yes);
  close_main_window();
  EXPECT_EQ(questions(), std::vector<AskedBox>{kQuestion});
  EXPECT_FALSE(main_window_open());
  Schedule want = schedule::default_schedule();
  want[1]->set_text("name", "Assembly");
  EXPECT_TRUE(file_holds(file_of(want, "Tolvane")));
}

TEST_F(UnsavedChangesTest, OneQuestionAtATimeWhateverIsPressedWhileItIsOpen) {
  start_app();
  open_window();
  type_into(1, kName, "Assembly");
  // The close buttons pressed again while the question waits for its answer.
  bool pressed = false;
  dialogs.while_open([&] {
    if (pressed) return;
    pressed = true;
    close_main_window();
    press_in_window(kClose);
  });
  dialogs.answer_yes_no_cancel(tk::Answer::cancel);
  close_main_window();
  EXPECT_EQ(questions(), std::vector<AskedBox>{kQuestion});
  EXPECT_TRUE(main_window_open());
  EXPECT_TRUE(window_open());
  EXPECT_EQ(cell(1, kName).call("get"), "Assembly");
}

// RESET while the settings window is open: its rows edit the schedule now in
// force, so what is edited in them afterwards is saved, or asked about, not lost.
TEST_F(UnsavedChangesTest, EditsAfterAResetWithTheWindowOpenReachTheFile) {
  struct Case {
    const char* what;
    std::function<void(UnsavedChangesTest&)> edit_and_close;
  } cases[] = {
      {"row saved, then closed with yes",
       [](UnsavedChangesTest& t) {
         t.type_into(0, kName, "Morning Alert");
         t.press(t.cell(0, kSave));
         t.dialogs.answer_yes_no_cancel(tk::Answer::yes);
         t.press_in_window(kClose);
       }},
      {"typed, then Save All Changes",
       [](UnsavedChangesTest& t) {
         t.type_into(0, kName, "Morning Alert");
         t.press_in_window(kSaveAll);
       }},
  };
  start_app();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    open_window();
    type_into(2, kName, "Typed before the reset");
    dialogs.answer_yes_no(true);
    press(app->reset_btn);
    ASSERT_EQ(dialogs.of_kind("info").size(), 1u) << "the reset went through";
    EXPECT_EQ(cell(2, kName).call("get"), "School Theme") << "the rows show the defaults";
    c.edit_and_close(*this);
    EXPECT_FALSE(window_open());
    Schedule want = schedule::default_schedule();
    want[0]->set_text("name", "Morning Alert");
    EXPECT_TRUE(file_holds(file_of(want, "Tolvane")));
    EXPECT_EQ(app->bells[0]->name(), "Morning Alert") << "in force for ringing";
  }
}

// A close button pressed while another box waits for its answer asks nothing: the
// question would stand over that box, and Tk's boxes share the one answer, so the
// box under it would be dismissed unanswered. Once it is answered, closing asks.
TEST_F(UnsavedChangesTest, NoQuestionWhileAnotherBoxWaitsForItsAnswer) {
  struct Case {
    const char* what;
    std::function<void(UnsavedChangesTest&)> open_box;
  } cases[] = {
      {"Confirm Delete", [](UnsavedChangesTest& t) { t.press(t.cell(3, kDelete)); }},
      {"Reset System", [](UnsavedChangesTest& t) { t.press(t.app->reset_btn); }},
      {"the file dialog of a row's Upload",
       [](UnsavedChangesTest& t) { t.press(t.cell(3, kUpload)); }},
  };
  start_app();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    open_window();
    type_into(1, kName, "Assembly");
    const std::string settings_close =
        interp->call({"wm", "protocol", window_.path(), "WM_DELETE_WINDOW"});
    bool pressed = false;
    dialogs.while_open([&] {
      if (pressed) return;
      pressed = true;
      dialogs.answer_yes_no_cancel(tk::Answer::no);
      dialogs.answer_yes_no_cancel(tk::Answer::no);
      close_main_window();
      interp->call({settings_close});
      press_in_window(kClose);
    });
    c.open_box(*this);
    dialogs.while_open(nullptr);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(questions().empty());
    EXPECT_TRUE(main_window_open());
    ASSERT_TRUE(window_open());
    EXPECT_EQ(cell(1, kName).call("get"), "Assembly");
    // Asked now that nothing else is open.
    dialogs = testing_support::ScriptedDialogs();
    dialogs.answer_yes_no_cancel(tk::Answer::cancel);
    press_in_window(kClose);
    EXPECT_EQ(questions(), std::vector<AskedBox>{kQuestion});
  }
}

// The settings window's own close button (its title bar's, under a window manager) is ✗ Close.
TEST_F(UnsavedChangesTest, SettingsWindowsCloseButtonAsksAsCloseDoes) {
  start_app();
  for (tk::Answer answer : {tk::Answer::cancel, tk::Answer::yes}) {
    open_window();
    type_into(1, kName, "Assembly");
    dialogs.asked.clear();
    dialogs.answer_yes_no_cancel(answer);
    const std::string handler = interp->call({"wm", "protocol", window_.path(), "WM_DELETE_WINDOW"});
    ASSERT_FALSE(handler.empty());
    interp->call({handler});
    EXPECT_EQ(questions(), std::vector<AskedBox>{kQuestion});
    EXPECT_EQ(window_open(), answer == tk::Answer::cancel);
  }
  Schedule want = schedule::default_schedule();
  want[1]->set_text("name", "Assembly");
  EXPECT_TRUE(file_holds(file_of(want, "Tolvane")));
}

}  // namespace
