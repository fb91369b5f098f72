// Editor rows: Save, Upload and Delete act on the shared bell records at once.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/bell_checks.hpp"
#include "support/app_fixture.hpp"

namespace {

using testing_support::AppTest;
using testing_support::AskedBox;
using testing_support::read_file;

using namespace testing_support::editor_row;

const char* const kTwoBells = R"({
  "bells": [
    {"name": "Untyped", "time": "08:00", "endTime": "08:10", "audioFile": "a.mp3", "editable": true},
    {"name": "Odd", "time": "09:00", "endTime": "09:10", "audioFile": "sounds\\win\\odd.mp3",
     "type": "assembly", "editable": true}
  ],
  "school_name": "Tolvane"
})";

class BellEditorRowTest : public AppTest {
 protected:
  void open_window() {
    app->show_settings_window();
    settle();
    ASSERT_EQ(toplevels_titled("Settings").size(), 1u);
  }

  std::vector<std::string> rows() const { return app->bell_settings_frame.children(); }

  std::string get(size_t row, Cell c) const { return cell(row, c).call("get"); }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const schedule::BellPtr& b : app->bells) out.push_back(b->name());
    return out;
  }
};

// The name and type as typed; each time as its stored HH:MM, which the row then shows.
TEST_F(BellEditorRowTest, SaveStoresTheTextsWithTimesAsHHMMAndConfirms) {
  struct Case {
    std::string name, start, end, type;
    std::string stored_start, stored_end;
  } cases[] = {
      {"  Lunch  ", "12:00", "12:30", "interval", "12:00", "12:30"},
      {"", "0:00", "23:59", "end", "00:00", "23:59"},
      {"[exec rm -rf ~] $env(HOME) { \\ %W", "7:5", "07:05", "alert", "07:05", "07:05"},
      {"Caf\xC3\xA9 \xF0\x9F\x94\x94", "7:52", "8:5", "song", "07:52", "08:05"},
      {"Afternoon", " 1:05 pm", "13.45", "period", "13:05", "13:45"},
      {"Late", "00h10", "12:30am", "period", "00:10", "00:30"},
      {"Noon", "12:00 PM", "12h05", "period", "12:00", "12:05"},
  };
  start_app();
  open_window();
  const schedule::BellPtr record = app->bells[2];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    type_into(2, kName, c.name);
    type_into(2, kStart, c.start);
    type_into(2, kEnd, c.end);
    cell(2, kType).call("set", {c.type});
    press(cell(2, kSave));
    EXPECT_EQ(app->bells[2], record) << "the same record, changed in place";
    EXPECT_EQ(record->name(), c.name);
    EXPECT_EQ(record->time(), c.stored_start);
    EXPECT_EQ(record->end_time(), c.stored_end);
    EXPECT_EQ(record->type(), c.type);
    EXPECT_EQ(get(2, kName), c.name);
    EXPECT_EQ(get(2, kStart), c.stored_start) << "the row shows what was stored";
    EXPECT_EQ(get(2, kEnd), c.stored_end);
    EXPECT_EQ(coloured_notices(),
              std::vector<std::string>{"#00d98e \xE2\x9C\x93 '" + c.name + "' updated successfully!"});
    EXPECT_EQ(read_file(settings_path()), schedule::serialize_settings(app->bells, app->school_name))
        << "the row's Save writes the schedule at once";
    time.advance_ms(2000);
  }
  // Saving an unchanged row still confirms.
  press(cell(2, kSave));
  EXPECT_EQ(coloured_notices(), std::vector<std::string>{"#00d98e \xE2\x9C\x93 'Noon' "
                                                          "updated successfully!"});
  EXPECT_EQ(app->bell_frames.size(), 17u);
  EXPECT_TRUE(dialogs.asked.empty());
}

// A start or end time that does not parse would never ring: the row's Save says
// which field holds what and how a time is written, and takes nothing of the row.
TEST_F(BellEditorRowTest, SaveRefusesATimeThatDoesNotParseAndTakesNothingOfTheRow) {
  const std::string form =
      "\nEnter times as HH:MM on the 24-hour clock, for example 07:50 or 13:30."
      "\nThe bell has not been changed.";
  struct Case {
    std::string start, end, warning;
  } cases[] = {
      {"abc", "07:55", "Start time 'abc' is not a valid time."},
      {"25:99", "07:55", "Start time '25:99' is not a valid time."},
      {"8.3", "07:55", "Start time '8.3' is not a valid time."},
      {"07:50:00", "07:55", "Start time '07:50:00' is not a valid time."},
      {"07 :50", "07:55", "Start time '07 :50' is not a valid time."},
      {"12pm", "07:55", "Start time '12pm' is not a valid time."},
      {"", "07:55", "Start time is empty."},
      {"07:50", "8h3", "End time '8h3' is not a valid time."},
      {"07:50", "24:00", "End time '24:00' is not a valid time."},
      {"07:50", "13:00 pm", "End time '13:00 pm' is not a valid time."},
      {"07:50", "", "End time is empty."},
      {"noon", "later", "Start time 'noon' is not a valid time."},
      {"{[$x]}", "07:55", "Start time '{[$x]}' is not a valid time."},
  };
  start_app();
  open_window();
  const schedule::BellPtr record = app->bells[3];
  const std::string before = schedule::serialize_settings(app->bells, app->school_name);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " / " + c.end);
    dialogs.asked.clear();
    type_into(3, kName, "Renamed");
    type_into(3, kStart, c.start);
    type_into(3, kEnd, c.end);
    cell(3, kType).call("set", {"alert"});
    press(cell(3, kSave));
    EXPECT_EQ(dialogs.asked, (std::vector<AskedBox>{{"warning", "Warning", c.warning + form}}));
    EXPECT_EQ(schedule::serialize_settings(app->bells, app->school_name), before)
        << "no member of the record taken";
    EXPECT_FALSE(std::filesystem::exists(settings_path())) << "nothing written";
    EXPECT_EQ(record->name(), "Period 1");
    EXPECT_TRUE(coloured_notices().empty());
    EXPECT_EQ(get(3, kStart), c.start) << "the typed text stays to be mended";
    EXPECT_EQ(get(3, kEnd), c.end);
  }
  // Mended, the same press takes the row.
  type_into(3, kStart, "7:51");
  type_into(3, kEnd, "08:25");
  dialogs.asked.clear();
  press(cell(3, kSave));
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_EQ(record->name(), "Renamed");
  EXPECT_EQ(record->time(), "07:51");
  EXPECT_EQ(record->type(), "alert");
  EXPECT_EQ(read_file(settings_path()), schedule::serialize_settings(app->bells, app->school_name));
}

// A bell that ends before it starts is never current; a second bell in a minute never
// rings. The row's Save names both times, or both bells, and takes nothing.
TEST_F(BellEditorRowTest, SaveRefusesAnEndBeforeItsStartAndASecondBellInAMinute) {
  const std::string order = std::string("\n") + editor::kOrderAdvice;
  const std::string minute = std::string("\n") + editor::kMinuteAdvice;
  const std::string closing = "\nThe bell has not been changed.";
  struct Case {
    std::string start, end, warning;  // empty warning: taken
  } cases[] = {
      {"08:28", "07:29", "End time '07:29' is before start time '08:28'." + order + closing},
      {"8.28 pm", "8:29", "End time '08:29' is before start time '20:28'." + order + closing},
      {"7:30", "07:40",
       "Bell #2 (Worship Start) and Bell #4 (Renamed) both start at 07:30." + minute + closing},
      {"07.30 am", "07:40",
       "Bell #2 (Worship Start) and Bell #4 (Renamed) both start at 07:30." + minute + closing},
      {"07:30", "07:00",
       "End time '07:00' is before start time '07:30'.\n"
       "Bell #2 (Worship Start) and Bell #4 (Renamed) both start at 07:30." +
           order + minute + closing},
      // A shared end minute, or one bell's end at another's start, is no clash.
      {"07:46", "07:50", ""},
      {"07:50", "07:50", ""},
  };
  start_app();
  open_window();
  const schedule::BellPtr record = app->bells[3];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " / " + c.end);
    std::filesystem::remove(settings_path());
    dialogs.asked.clear();
    const std::string before = schedule::serialize_settings(app->bells, app->school_name);
    type_into(3, kName, "Renamed");
    type_into(3, kStart, c.start);
    type_into(3, kEnd, c.end);
    press(cell(3, kSave));
    if (c.warning.empty()) {
      EXPECT_TRUE(dialogs.asked.empty());
      EXPECT_EQ(record->time(), c.start);
      EXPECT_EQ(read_file(settings_path()), schedule::serialize_settings(app->bells, app->school_name));
      time.advance_ms(2000);
      continue;
    }
    EXPECT_EQ(dialogs.asked, (std::vector<AskedBox>{{"warning", "Warning", c.warning}}));
    EXPECT_EQ(schedule::serialize_settings(app->bells, app->school_name), before) << "nothing taken";
    EXPECT_FALSE(std::filesystem::exists(settings_path())) << "nothing written";
    EXPECT_TRUE(coloured_notices().empty());
    EXPECT_EQ(get(3, kStart), c.start) << "the typed text stays to be mended";
  }
}

// Bells that share a minute in a file load as they are: a row's Save elsewhere is taken,
// and the Save of one of them names both.
TEST_F(BellEditorRowTest, BellsSharingAMinuteInTheFileLoadAndOnlyTheirOwnSaveIsRefused) {
  dir.write(schedule::kSettingsFileName, R"({"bells": [
    {"name": "First", "time": "09:00", "endTime": "09:10", "audioFile": "a.mp3", "type": "period", "editable": true},
    {"name": "Second", "time": "9:00", "endTime": "09:05", "audioFile": "b.mp3", "type": "period", "editable": true},
    {"name": "Other", "time": "10:00", "endTime": "10:05", "audioFile": "c.mp3", "type": "period", "editable": true}
  ], "school_name": "Tolvane"})");
  start_app();
  ASSERT_EQ(app->bells.size(), 3u);
  open_window();
  type_into(2, kName, "Other, renamed");
  press(cell(2, kSave));
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_EQ(app->bells[2]->name(), "Other, renamed");
  press(cell(1, kSave));
  EXPECT_EQ(dialogs.asked,
            (std::vector<AskedBox>{{"warning", "Warning",
                                    "Bell #1 (First) and Bell #2 (Second) both start at 09:00.\n" +
                                        std::string(editor::kMinuteAdvice) +
                                        "\nThe bell has not been changed."}}));
  EXPECT_EQ(app->bells[1]->time(), "9:00") << "not taken, not even as HH:MM";
}

// A row's Save, Upload and confirmed Delete that cannot write the file: the change is in
// force for this run, one "Save Error" box says it is not saved, and no notice says it is.
TEST_F(BellEditorRowTest, RowActionsThatCannotWriteSayInOneBoxThatNothingIsSaved) {
  const std::string sound = dir.write("new.mp3", "sound").string();
  struct Case {
    const char* what;
    std::function<void()> act;
    std::string in_use;
    std::function<bool()> in_force;
  } cases[] = {
      {"Save",
       [&] {
         type_into(1, kName, "Assembly");
         press(cell(1, kSave));
       },
       "'Assembly' is changed and in use now, but it was not saved: the change will be lost when "
       "Tolvane next starts.",
       [&] { return app->bells[1]->name() == "Assembly"; }},
      {"Upload",
       [&] {
         dialogs.answer_open_file(sound);
         press(cell(1, kUpload));
         time.run_due();
       },
       "The new sound for 'Worship Start' is in use now, but it was not saved: it will be lost when "
       "Tolvane next starts.",
       [&] { return app->bells[1]->audio_file() == sound; }},
      {"Delete",
       [&] {
         dialogs.answer_yes_no(true);
         press(cell(1, kDelete));
       },
       "'Worship Start' is taken out of the schedule now, but that was not saved: it will be back "
       "when Tolvane next starts.",
       [&] { return app->bells.size() == 16u && app->bells[1]->name() == "School Theme"; }},
  };
  start_app();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.reset();
    std::filesystem::remove(settings_path());
    dialogs = testing_support::ScriptedDialogs();
    start_app();
    open_window();
    {
      testing_support::UnwritableDir locked(dir.path());
      c.act();
    }
    const std::vector<AskedBox> errors = dialogs.of_kind("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(testing_support::is_save_error(errors[0], c.in_use + "\n\nFailed to save settings: "));
    EXPECT_FALSE(std::filesystem::exists(settings_path()));
    EXPECT_TRUE(c.in_force()) << "in force for this run";
    EXPECT_TRUE(coloured_notices().empty()) << "no success notice after a failed save";
    EXPECT_TRUE(app->has_unsaved_changes()) << "still to be saved";
  }
}

class BellEditorRowStartTimeTest : public BellEditorRowTest,
                                   public ::testing::WithParamInterface<std::string> {};

// A start typed in any form that is read as 07:50 is current, next and rung alike.
TEST_P(BellEditorRowStartTimeTest, SavedStartTimeIsCurrentAndNextAndRingsAtItsMinute) {
  const std::string start = GetParam();
  start_app();
  const std::string sound = dir.write("early.mp3", "sound").string();
  app->bells[0]->set_text(schedule::member::audio_file, sound);
  open_window();
  // Row 0 becomes the only bell in the 07:50 minute.
  type_into(0, kName, "Early Bird");
  type_into(0, kStart, start);
  type_into(0, kEnd, "07:55");
  type_into(3, kStart, "08:00");
  press(cell(3, kSave));  // first, or its 07:50 would be taken already
  press(cell(0, kSave));
  EXPECT_EQ(app->bells[0]->time(), "07:50");

  time.set(7, 49, 30);
  EXPECT_EQ(app->get_next_bell_index(), 0);
  time.set(7, 50, 0);
  EXPECT_EQ(app->get_current_bell_index(), 0);
  time.set(7, 50, 30);
  EXPECT_EQ(app->get_current_bell_index(), 0);

  app->start_system();
  time.set(7, 49, 58);
  time.advance_ms(70 * 1000);  // through the whole 07:50 minute
  EXPECT_EQ(app->last_ring_minute, testing_support::rung_at("07:50"));
  EXPECT_EQ(text(app->status_label), "\xF0\x9F\x94\x94 Early Bird");
  EXPECT_EQ(audio.played, std::vector<std::string>{sound}) << "one play in the minute";
}

std::string start_time_case(const ::testing::TestParamInfo<std::string>& info) {
  static const char* const names[] = {"Unpadded", "ZeroPadded", "Dotted", "TwelveHour"};
  return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Texts, BellEditorRowStartTimeTest,
                         ::testing::Values("7:50", "07:50", "7.50", " 7:50 am"), start_time_case);

TEST_F(BellEditorRowTest, DeleteAsksAndOnYesRemovesRenumbersAndKeepsUnsavedTextOfTheRowsThatStay) {
  start_app();
  open_window();
  const std::vector<std::string> before = names();
  type_into(2, kName, "Typed but not saved");

  // No: nothing changes, not even the unsaved text.
  dialogs.answer_yes_no(false);
  press(cell(0, kDelete));
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0], (AskedBox{"yesno", "Confirm Delete", "Delete 'Alert Bell Start'?"}));
  EXPECT_EQ(names(), before);
  EXPECT_EQ(rows().size(), 17u);
  EXPECT_EQ(get(2, kName), "Typed but not saved");

  // Yes: removed, rows rebuilt and renumbered; the unsaved text stays in its row,
  // now the second, and is still not in the record.
  dialogs.answer_yes_no(true);
  press(cell(0, kDelete));
  ASSERT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(dialogs.asked[1], (AskedBox{"yesno", "Confirm Delete", "Delete 'Alert Bell Start'?"}));
  std::vector<std::string> expected(before.begin() + 1, before.end());
  EXPECT_EQ(names(), expected);
  ASSERT_EQ(rows().size(), 16u);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(text(cell(i, kNumber)), "#" + std::to_string(i + 1));
    EXPECT_EQ(get(i, kName), i == 1 ? std::string("Typed but not saved") : expected[i]);
  }
  EXPECT_EQ(app->bells[1]->name(), "School Theme") << "the typed text is not taken by Delete";
  EXPECT_EQ(read_file(settings_path()), schedule::serialize_settings(app->bells, app->school_name))
      << "the confirmed Delete writes the schedule at once";
  EXPECT_EQ(app->bell_frames.size(), 17u) << "the main list waits for its next rebuild";
}

// Whatever is typed in any field of a row that stays, and not yet saved, is there
// after the rows are rebuilt by Delete or by Add New Bell; the deleted row's goes.
TEST_F(BellEditorRowTest, TypedTextStaysInEveryRowThatStaysThroughDeleteAndAdd) {
  start_app();
  open_window();
  type_into(1, kName, "Caf\xC3\xA9 \xF0\x9F\x94\x94");
  type_into(4, kStart, "8:05");
  type_into(6, kEnd, "");
  cell(9, kType).call("set", {"song"});
  type_into(12, kName, "Row to delete");
  type_into(16, kEnd, "15:45");
  const schedule::BellPtr last = app->bells[16];

  // As the rows are after each step: (position, field, text).
  struct Typed {
    size_t row;
    Cell field;
    std::string text;
  };
  auto expect_typed = [&](const std::vector<Typed>& typed) {
    for (const Typed& t : typed) {
      SCOPED_TRACE("row " + std::to_string(t.row));
      EXPECT_EQ(get(t.row, t.field), t.text);
    }
  };
  dialogs.answer_yes_no(true);
  press(cell(12, kDelete));
  ASSERT_EQ(rows().size(), 16u);
  const std::vector<Typed> after_delete = {{1, kName, "Caf\xC3\xA9 \xF0\x9F\x94\x94"},
                                           {4, kStart, "8:05"},
                                           {6, kEnd, ""},
                                           {9, kType, "song"},
                                           {12, kName, "Period 8"},
                                           {15, kEnd, "15:45"}};
  expect_typed(after_delete);

  // A deletion above moves every typed text up with its row.
  dialogs.answer_yes_no(true);
  press(cell(0, kDelete));
  ASSERT_EQ(rows().size(), 15u);
  std::vector<Typed> moved;
  for (const Typed& t : after_delete) moved.push_back({t.row - 1, t.field, t.text});
  expect_typed(moved);

  press(button(tk::Widget(*interp, interp->call({"winfo", "toplevel", app->bell_settings_frame.path()})),
               "\xE2\x9E\x95 Add New Bell"));
  ASSERT_EQ(rows().size(), 16u);
  expect_typed(moved);
  EXPECT_EQ(get(15, kName), "New Bell");
  // Still typed only: the records have not taken any of it.
  EXPECT_EQ(app->bells[0]->name(), "Worship Start");
  EXPECT_EQ(last->end_time(), "13:34");
  EXPECT_EQ(app->bells[14], last);
  EXPECT_TRUE(dialogs.of_kind("error").empty());
}

// The row added comes into view at the foot of a list longer than the window, with
// the keyboard focus in its name field; so does a row reached with Tab.
TEST_F(BellEditorRowTest, NewRowAndRowsReachedWithTabAreScrolledIntoView) {
  start_app();
  open_window();
  const tk::Widget& canvas = app->bell_settings_frame;
  tk::Widget window(*interp, interp->call({"winfo", "toplevel", canvas.path()}));
  ASSERT_TRUE(settle_until([&] { return interp->call({"winfo", "viewable", canvas.path()}) == "1"; }));
  // Whether the whole of the widget's row lies inside the canvas's view.
  auto row_in_view = [&](const std::string& widget) {
    settle();
    std::string row = widget;
    while (interp->call({"winfo", "parent", row}) != canvas.path()) row = interp->call({"winfo", "parent", row});
    const int top = std::stoi(interp->call({"winfo", "rooty", row})) -
                    std::stoi(interp->call({"winfo", "rooty", canvas.path()}));
    const int bottom = top + std::stoi(interp->call({"winfo", "height", row}));
    return interp->call({"winfo", "ismapped", row}) == "1" && top >= 0 &&
           bottom <= std::stoi(interp->call({"winfo", "height", canvas.path()}));
  };
  ASSERT_FALSE(row_in_view(cell(16, kName).path())) << "the list is longer than its view";

  press(button(window, "\xE2\x9E\x95 Add New Bell"));
  const tk::Widget name = cell(17, kName);
  EXPECT_TRUE(row_in_view(name.path()));
  EXPECT_EQ(interp->call({"focus", "-lastfor", window.path()}), name.path());
  EXPECT_TRUE(settle_until([&] { return interp->call({"focus"}) == name.path(); }))
      << "the focus is on " << interp->call({"focus"});

  // Back to the top, then Tab through every field of every row, the key pressed where
  // the focus is, as Tk dispatches it: wherever the focus lands in the list, its row is
  // in view.
  auto tab = [&](const char* key) {
    interp->call({"event", "generate", interp->call({"focus"}), key});
    settle();
    return interp->call({"focus"});
  };
  interp->call({canvas.path(), "yview", "moveto", "0"});
  settle();
  interp->call({"focus", "-force", cell(0, kName).path()});
  ASSERT_TRUE(settle_until([&] { return interp->call({"focus"}) == cell(0, kName).path(); }));
  int in_list = 0;
  for (int step = 0; step < 200; ++step) {
    const std::string focused = tab("<KeyPress-Tab>");
    if (focused.rfind(canvas.path() + ".", 0) != 0) break;  // past the list: the button bar
    ++in_list;
    EXPECT_TRUE(row_in_view(focused)) << "step " << step << ": " << focused;
  }
  EXPECT_EQ(in_list, 18 * 7 - 1) << "Tab went through every field of every row";
  // And back up with Shift-Tab, from the last row's last field.
  interp->call({"focus", "-force", cell(17, kDelete).path()});
  ASSERT_TRUE(settle_until([&] { return interp->call({"focus"}) == cell(17, kDelete).path(); }));
  int back = 0;
  for (int step = 0; step < 200; ++step) {
    const std::string focused = tab("<Shift-KeyPress-Tab>");
    if (focused.rfind(canvas.path() + ".", 0) != 0) break;
    ++back;
    EXPECT_TRUE(row_in_view(focused)) << "back, step " << step << ": " << focused;
  }
  EXPECT_EQ(back, 18 * 7 - 1);
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(BellEditorRowTest, DeleteAsksAboutTheRecordNowAtTheRowsPosition) {
  start_app();
  open_window();
  for (int i = 0; i < 3; ++i) {
    dialogs.answer_yes_no(true);
    press(cell(1, kDelete));  // a fresh row 1 after every rebuild
  }
  ASSERT_EQ(dialogs.asked.size(), 3u);
  EXPECT_EQ(dialogs.asked[0].text, "Delete 'Worship Start'?");
  EXPECT_EQ(dialogs.asked[1].text, "Delete 'School Theme'?");
  EXPECT_EQ(dialogs.asked[2].text, "Delete 'Period 1'?");
  ASSERT_EQ(app->bells.size(), 14u);
  EXPECT_EQ(app->bells[1]->name(), "register");
  EXPECT_EQ(text(cell(13, kNumber)), "#14");
}

// Past about 300 rows one inner frame would be taller than an X window may be.
TEST_F(BellEditorRowTest, RowsStandInOrderAtAnyLengthThroughDeleteAndAdd) {
  schedule::Schedule bells;
  for (int i = 0; i < 600; ++i) {
    bells.push_back(std::make_shared<schedule::Bell>("Bell " + std::to_string(i + 1), "09:00",
                                                     "09:05", "x.mp3", "period"));
  }
  dir.write(schedule::kSettingsFileName, schedule::serialize_settings(bells, "Tolvane"));
  start_app();
  open_window();
  const tk::Widget& canvas = app->bell_settings_frame;
  // The rows: 8 pixels at the sides, 6 above and below each.
  EXPECT_GT(expect_stacked(canvas, rows(), 8, 6), 32767);
  for (const char* fraction : {"0.0", "0.5", "1.0"}) {
    SCOPED_TRACE(std::string("scrolled to ") + fraction);
    interp->call({canvas.path(), "yview", "moveto", fraction});
    EXPECT_GT(expect_stacked_rows_drawn(canvas, rows(), 8, 6), 2);
  }

  dialogs.answer_yes_no(true);
  press(cell(0, kDelete));
  ASSERT_EQ(rows().size(), 599u);
  EXPECT_EQ(get(0, kName), "Bell 2");
  EXPECT_EQ(text(cell(598, kNumber)), "#599");
  expect_stacked(canvas, rows(), 8, 6);

  press(button(tk::Widget(*interp, interp->call({"winfo", "toplevel", canvas.path()})),
               "\xE2\x9E\x95 Add New Bell"));
  ASSERT_EQ(rows().size(), 600u);
  EXPECT_EQ(text(cell(599, kNumber)), "#600");
  EXPECT_EQ(get(599, kName), "New Bell");
  expect_stacked(canvas, rows(), 8, 6);
  interp->call({canvas.path(), "yview", "moveto", "1.0"});
  EXPECT_GT(expect_stacked_rows_drawn(canvas, rows(), 8, 6), 2);
  EXPECT_EQ(interp->call({"winfo", "ismapped", rows().back()}), "1");
}

TEST_F(BellEditorRowTest, DeletingTheLastBellLeavesAnEmptyScheduleAndList) {
  dir.write(schedule::kSettingsFileName, R"({"bells": [{"name": "Only", "time": "08:00",
    "endTime": "08:05", "audioFile": "only.mp3", "type": "end", "editable": true}]})");
  start_app();
  open_window();
  ASSERT_EQ(rows().size(), 1u);
  dialogs.answer_yes_no(true);
  press(cell(0, kDelete));
  EXPECT_EQ(dialogs.asked.back().text, "Delete 'Only'?");
  EXPECT_TRUE(app->bells.empty());
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(app->get_current_bell_index(), -1);
  EXPECT_EQ(app->get_next_bell_index(), -1);
}

TEST_F(BellEditorRowTest, TypeChoiceShowsPeriodForAMissingTypeAndAnyOtherTextAsIs) {
  dir.write(schedule::kSettingsFileName, kTwoBells);
  start_app();
  open_window();
  EXPECT_EQ(interp->call_list({cell(0, kType).path(), "cget", "-values"}),
            (std::vector<std::string>{"alert", "worship", "song", "period", "register", "interval",
                                      "end"}));
  EXPECT_EQ(cell(0, kType).cget("-state"), "readonly");
  EXPECT_EQ(get(0, kType), "period");
  EXPECT_EQ(get(1, kType), "assembly");
  EXPECT_FALSE(app->bells[0]->has_text("type"));

  press(cell(0, kSave));
  EXPECT_EQ(app->bells[0]->type(), "period");
  press(cell(1, kSave));
  EXPECT_EQ(app->bells[1]->type(), "assembly") << "kept until another type is chosen";
  cell(1, kType).call("set", {"register"});
  press(cell(1, kSave));
  EXPECT_EQ(app->bells[1]->type(), "register");

  // Saved into the file in the record's own member order, "type" appended where it was missing.
  ASSERT_TRUE(save_with_update_name());
  nlohmann::ordered_json saved = nlohmann::ordered_json::parse(read_file(settings_path()));
  std::vector<std::string> keys;
  for (auto it = saved["bells"][0].begin(); it != saved["bells"][0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "time", "endTime", "audioFile", "editable", "type"}));
  EXPECT_EQ(saved["bells"][0]["type"], "period");
  EXPECT_EQ(saved["bells"][1]["type"], "register");
}

// Whether a label shows the text whole, or, where the text is wider than the label's
// room (its -width in widths of "0"), as much of its start as fits and "…".
::testing::AssertionResult shows_in_its_room(const tk::Widget& label, const std::string& whole) {
  tk::Interp& tk = label.interp();
  const std::string font = label.cget("-font");
  auto width = [&](const std::string& t) { return std::stoi(tk.call({"font", "measure", font, t})); };
  const int room = std::stoi(label.cget("-width")) * width("0");
  const std::string shown = label.cget("-text");
  if (shown == whole) {
    if (width(whole) <= room) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "'" << whole << "' shown whole, wider than its room";
  }
  const std::string ellipsis = "\xE2\x80\xA6";
  if (shown.size() < ellipsis.size() || shown.compare(shown.size() - 3, 3, ellipsis) != 0) {
    return ::testing::AssertionFailure() << "'" << shown << "' is cut without an ellipsis";
  }
  const std::string kept = shown.substr(0, shown.size() - 3);
  if (whole.compare(0, kept.size(), kept) != 0) {
    return ::testing::AssertionFailure() << "'" << shown << "' is not the start of '" << whole << "'";
  }
  if (width(shown) > room) return ::testing::AssertionFailure() << "'" << shown << "' is wider than its room";
  // One character more would not have fitted.
  size_t next = kept.size() + 1;
  while (next < whole.size() && (static_cast<unsigned char>(whole[next]) & 0xC0) == 0x80) ++next;
  if (width(whole.substr(0, next) + ellipsis) <= room) {
    return ::testing::AssertionFailure() << "'" << shown << "' keeps less than fits";
  }
  return ::testing::AssertionSuccess();
}

// The file's name where the file is in the folder Tolvane started in; its whole path
// where it is elsewhere; either cut to the label's room with "…". Each Upload writes
// the schedule at once.
TEST_F(BellEditorRowTest, UploadSetsTheAudioFileShowsItInItsRoomAndWritesIt) {
  // Files made in the test's folder (the working directory), named with either separator.
  struct Case {
    std::string chosen;  // in the test's folder
    bool absolute;       // chosen by its absolute path
    std::string shown;   // empty: the whole absolute path, cut to the room
  } cases[] = {
      {"ring.mp3", true, "ring.mp3"},
      {"C:\\Bells\\lunch break.mp3", true, "lunch break.mp3"},
      {"mixed/dir\\sub/last\\caf\xC3\xA9 \xF0\x9F\x94\x94.wav", true, ""},
      {"Glocke_Pause_\xC3\x84\xC3\x96\xC3\x9C_\xD0\xB7\xD0\xB2\xD0\xBE\xD0\xBD\xD0\xBE\xD0\xBA_"
       "\xE5\x8D\x88\xE4\xBC\x91\xE3\x81\xBF.mp3", true,
       "Glocke_Pause_\xC3\x84\xC3\x96\xC3\x9C_\xD0\xB7\xD0\xB2\xD0\xBE\xD0\xBD\xD0\xBE\xD0\xBA_"
       "\xE5\x8D\x88\xE4\xBC\x91\xE3\x81\xBF.mp3"},
      {"stick/a.mp3", true, ""},
      {"stick/b.mp3", false, "stick/b.mp3"},
      {"plain.mp3", false, "plain.mp3"},
  };
  const std::filesystem::path old_dir = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  dir.write(schedule::kSettingsFileName, kTwoBells);
  start_app();
  open_window();
  EXPECT_EQ(text(cell(0, kAudio)), "a.mp3");
  EXPECT_EQ(text(cell(1, kAudio)), "odd.mp3");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    const std::filesystem::path file = dir / c.chosen;
    std::filesystem::create_directories(file.parent_path());
    dir.write(c.chosen, "sound");
    const std::string chosen = c.absolute ? file.string() : c.chosen;
    dialogs.asked.clear();
    dialogs.answer_open_file(chosen);
    press(cell(1, kUpload));
    time.run_due();  // the file is read and checked away from the loop
    EXPECT_EQ(dialogs.asked, (std::vector<AskedBox>{{"openfile", "Select audio file", testing_support::kSoundFileTypes}}));
    EXPECT_EQ(audio.checked.back(), chosen);
    EXPECT_EQ(app->bells[1]->audio_file(), chosen);
    EXPECT_TRUE(shows_in_its_room(cell(1, kAudio), c.shown.empty() ? chosen : c.shown));
    // A name or path this long is wider than 18 digits in any font.
    const std::string whole = c.shown.empty() ? chosen : c.shown;
    if (whole.size() > 30) EXPECT_NE(text(cell(1, kAudio)), whole) << "cut to its room";
    EXPECT_EQ(coloured_notices(), std::vector<std::string>{"#00d98e \xE2\x9C\x93 Audio file updated!"});
    EXPECT_EQ(read_file(settings_path()), schedule::serialize_settings(app->bells, app->school_name))
        << "written at once";
    time.advance_ms(2000);
  }
  std::filesystem::current_path(old_dir);
  EXPECT_EQ(text(cell(0, kAudio)), "a.mp3") << "other rows untouched";

  // Cancel changes nothing.
  const std::string before_file = read_file(settings_path());
  dialogs.answer_open_file(std::nullopt);
  press(cell(1, kUpload));
  time.run_due();
  EXPECT_EQ(app->bells[1]->audio_file(), "plain.mp3");
  EXPECT_EQ(text(cell(1, kAudio)), "plain.mp3");
  EXPECT_TRUE(coloured_notices().empty());
  EXPECT_EQ(read_file(settings_path()), before_file);
}

// A chosen file is taken once it has been read and checked (a slow USB stick, or a box the
// take waits behind): rows rebuilt meanwhile by a delete or an add show the file the record
// now has. And a file taken through the main list's speaker button shows in the open
// window's row, which Save All Changes then writes with the rest.
TEST_F(BellEditorRowTest, TheRowShowsTheFileTakenThoughTheRowsWereRebuiltMeanwhile) {
  struct Case {
    const char* what;
    std::function<void()> choose;   // starts the upload of new.mp3 for the second bell
    std::function<void()> rebuild;  // while the file is checked
  };
  const std::filesystem::path old_dir = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  dir.write("new.mp3", "sound");
  const Case cases[] = {
      {"a delete", [this] { press(cell(1, kUpload)); },
       [this] {
         dialogs.answer_yes_no(true);
         press(cell(0, kDelete));
       }},
      {"an add", [this] { press(cell(1, kUpload)); }, [this] { app->add_bell_setting(); }},
      {"from the main list", [this] { app->upload_audio(app->bells[1]); }, [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.reset();
    dir.write(schedule::kSettingsFileName, kTwoBells);
    start_app();
    open_window();
    const schedule::BellPtr odd = app->bells[1];
    audio.hold = true;
    dialogs.answer_open_file("new.mp3");
    c.choose();
    c.rebuild();
    audio.hold = false;
    audio.release();
    time.run_due();
    ASSERT_EQ(odd->audio_file(), "new.mp3");
    size_t row = 0;
    while (row < app->bells.size() && app->bells[row] != odd) ++row;
    ASSERT_LT(row, app->bells.size());
    EXPECT_EQ(text(cell(row, kAudio)), "new.mp3");
  }
  std::filesystem::current_path(old_dir);
}

// A chosen file that will not play is refused in a box that says why; the bell keeps its file.
TEST_F(BellEditorRowTest, UploadOfAFileThatWillNotPlayIsRefusedAndTheBellKeepsItsFile) {
  struct Case {
    const char* label;
    std::string chosen;
    std::string why;
  };
  const std::string fifo = (dir / "pipe.mp3").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string text_file = dir.write("notes.mp3", "not a sound").string();
  audio.broken.insert(text_file);
  // Why, as a sentence of the box's own.
  const Case cases[] = {
      {"not a sound", text_file,
       "This is not a sound file: choose an MP3, WAV, OGG, Opus or FLAC file"},
      {"a FIFO", fifo, "Not a regular file"},
      {"gone since it was chosen", (dir / "gone.mp3").string(), "File not found"},
  };
  dir.write(schedule::kSettingsFileName, kTwoBells);
  start_app();
  open_window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dialogs.asked.clear();
    dialogs.answer_open_file(c.chosen);
    press(cell(1, kUpload));
    EXPECT_EQ(app->bells[1]->audio_file(), "sounds\\win\\odd.mp3") << "nothing taken before the check";
    time.run_due();
    EXPECT_EQ(dialogs.asked,
              (std::vector<AskedBox>{
                  {"openfile", "Select audio file", testing_support::kSoundFileTypes},
                  {"error", "Error",
                   "Could not use " + c.chosen + ".\n" + c.why + ".\nThe bell keeps its sound file."}}));
    EXPECT_EQ(app->bells[1]->audio_file(), "sounds\\win\\odd.mp3");
    EXPECT_EQ(text(cell(1, kAudio)), "odd.mp3");
    EXPECT_TRUE(coloured_notices().empty());
  }
  EXPECT_FALSE(app->has_unsaved_changes()) << "nothing of the refused files is in memory";
}

TEST_F(BellEditorRowTest, TextBeyondAsciiRoundTripsThroughSaveIntoTheRecordAndFile) {
  const std::string names[] = {
      "Caf\xC3\xA9 \xF0\x9F\x94\x94",
      "\xF0\x9F\x98\x80\xF0\x9F\x8E\x93 \xF0\x90\x8D\x88",
      "\xE5\xAD\xA6\xE6\xA0\xA1 \xE2\x80\x94 end",
  };
  start_app();
  open_window();
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    type_into(i, kName, names[i]);
    EXPECT_EQ(get(i, kName), names[i]);
    press(cell(i, kSave));
    EXPECT_EQ(app->bells[i]->name(), names[i]);
  }
  ASSERT_TRUE(save_with_update_name());
  nlohmann::json saved = nlohmann::json::parse(read_file(settings_path()));
  for (size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(saved["bells"][i]["name"].get<std::string>(), names[i]);
  }
  // Rebuilt rows show the stored names unchanged.
  app->add_bell_setting();
  for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(get(i, kName), names[i]);
  EXPECT_TRUE(dialogs.asked.empty());
}

}  // namespace
