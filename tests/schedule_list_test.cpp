// The main schedule list: one row per bell, its type strip, and the current and
// next highlights of the 500 ms cycle while the schedule runs.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/app_fixture.hpp"

namespace {

using schedule::Bell;
using schedule::BellPtr;
using schedule::Schedule;
using testing_support::AppTest;

constexpr const char* kPlainBg = "#4d4d6c";
constexpr const char* kCurrentBg = "#ff6b6b";
constexpr const char* kNextBg = "#5d6d7c";

struct Look {
  std::string bg, relief, bd;
  bool operator==(const Look& o) const { return bg == o.bg && relief == o.relief && bd == o.bd; }
};

std::ostream& operator<<(std::ostream& os, const Look& l) {
  return os << "{" << l.bg << ", " << l.relief << ", bd " << l.bd << "}";
}

const Look kPlain{kPlainBg, "raised", "2"};
const Look kCurrent{kCurrentBg, "sunken", "4"};
const Look kNext{kNextBg, "raised", "3"};

class ScheduleListTest : public AppTest {
 protected:
  // Starts the application with this schedule loaded from the settings file.
  void start_with(const Schedule& bells) {
    dir.write(schedule::kSettingsFileName, schedule::serialize_settings(bells, "Tolvane"));
    start_app();
  }

  std::vector<std::string> parts(const tk::Widget& w) const {
    return interp->call_list({"winfo", "children", w.path()});
  }
  tk::Widget part(size_t row, size_t index) const {
    return tk::Widget(*interp, parts(app->bell_frames.at(row)).at(index));
  }
  tk::Widget strip(size_t row) const { return part(row, 0); }
  tk::Widget info_label(size_t row, size_t index) const {
    return tk::Widget(*interp, parts(part(row, 1)).at(index));
  }

  // The pack options given for a widget that the test names (others are ignored).
  using Packing = std::map<std::string, std::string>;
  Packing packing(const tk::Widget& w, const Packing& want) const {
    const std::vector<std::string> info = interp->call_list({"pack", "info", w.path()});
    Packing got;
    for (size_t i = 0; i + 1 < info.size(); i += 2) {
      if (want.count(info[i]) != 0) got[info[i]] = info[i + 1];
    }
    return got;
  }
  void expect_packed(const tk::Widget& w, const Packing& want) const {
    EXPECT_EQ(packing(w, want), want) << w.path();
  }

  std::vector<std::string> row_paths() const {
    std::vector<std::string> out;
    for (const tk::Widget& row : app->bell_frames) out.push_back(row.path());
    return out;
  }
  int req(const char* what, const tk::Widget& w) const {
    return std::stoi(interp->call({"winfo", what, w.path()}));
  }
  // The list's rows: 10 pixels at the sides, 5 above and below each.
  int expect_laid_out() const { return expect_stacked(app->bell_canvas, row_paths(), 10, 5); }
  int expect_drawn_in_place() const {
    return expect_stacked_rows_drawn(app->bell_canvas, row_paths(), 10, 5);
  }

  Look look(size_t row) const {
    const tk::Widget& f = app->bell_frames.at(row);
    return {option(f, "-bg"), option(f, "-relief"), option(f, "-bd")};
  }

  // Every row plain except the given current and next positions (-1: none).
  void expect_marks(int current, int next) const {
    for (size_t i = 0; i < app->bell_frames.size(); ++i) {
      const int row = static_cast<int>(i);
      const Look want = row == current ? kCurrent : row == next ? kNext : kPlain;
      EXPECT_EQ(look(i), want) << "row " << i;
    }
  }

  // START, then one highlight cycle (the cycles come just after each half second).
  void run_one_cycle() {
    press(app->start_btn);
    time.advance_ms(kHalfSecondAndABit);
  }
  static constexpr int kHalfSecondAndABit = 500 + schedule::kTickAfterSecondMs + 1;
};

TEST_F(ScheduleListTest, RowsShowEveryBellOfTheScheduleInOrder) {
  start_app();
  ASSERT_EQ(app->bell_frames.size(), 17u);
  EXPECT_EQ(app->bell_list_frame.children().size(), 17u);
  for (size_t i = 0; i < app->bells.size(); ++i) {
    const BellPtr& bell = app->bells[i];
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(app->bell_list_frame.children()[i], app->bell_frames[i].path());
    EXPECT_EQ(parts(app->bell_frames[i]).size(), 3u);
    EXPECT_EQ(text(info_label(i, 0)), bell->name());
    EXPECT_EQ(text(info_label(i, 1)),
              bell->time() + " - " + bell->end_time() + " \xE2\x80\xA2 " + bell->audio_file());
    EXPECT_EQ(text(part(i, 2)), "\xF0\x9F\x94\x8A");  // the speaker button
    EXPECT_EQ(look(i), kPlain);
  }
  EXPECT_EQ(text(info_label(3, 1)), "07:50 - 08:25 \xE2\x80\xA2 period1.mp3");
  EXPECT_EQ(text(info_label(4, 0)), "register");
}

TEST_F(ScheduleListTest, RowWidgetsHaveTheirLookAndPlacement) {
  start_app();
  expect_laid_out();
  for (size_t i : {size_t{0}, size_t{16}}) {
    SCOPED_TRACE("row " + std::to_string(i));
    // Placed by the canvas, not packed.
    EXPECT_EQ(interp->call({"winfo", "manager", app->bell_frames[i].path()}), "canvas");
    expect_packed(strip(i), {{"-side", "left"}, {"-fill", "y"}, {"-expand", "0"}});
    expect_packed(part(i, 1), {{"-side", "left"}, {"-fill", "both"}, {"-expand", "1"},
                                           {"-padx", "15"}, {"-pady", "10"}});
    const tk::Widget button = part(i, 2);
    expect_packed(button, {{"-side", "right"}, {"-padx", "5"}});
    EXPECT_EQ(option(button, "-bg"), "#5d5d7c");
    EXPECT_EQ(option(button, "-fg"), "#ffffff");
    EXPECT_EQ(option(button, "-activebackground"), "#4d4d6c");
    EXPECT_EQ(option(button, "-relief"), "raised");
    EXPECT_EQ(option(button, "-bd"), "2");
    EXPECT_EQ(option(button, "-cursor"), "hand2");
    EXPECT_EQ(option(button, "-width"), "3");
    EXPECT_EQ(option(button, "-font"), "Helvetica 14");

    const tk::Widget name = info_label(i, 0);
    const tk::Widget times = info_label(i, 1);
    EXPECT_EQ(option(name, "-font"), "Helvetica 12 bold");
    EXPECT_EQ(option(name, "-fg"), "#ffffff");
    EXPECT_EQ(option(times, "-font"), "Helvetica 9");
    EXPECT_EQ(option(times, "-fg"), "#cccccc");
    for (const tk::Widget* label : {&name, &times}) {
      EXPECT_EQ(option(*label, "-bg"), kPlainBg);
      EXPECT_EQ(option(*label, "-anchor"), "w");
      expect_packed(*label, {{"-fill", "x"}, {"-anchor", "w"}});
    }
  }
}

TEST_F(ScheduleListTest, CanvasScrollsOverAllRows) {
  start_app();
  settle();
  const tk::Widget& canvas = app->bell_canvas;
  // One window item per row, and nothing else on the canvas.
  EXPECT_EQ(interp->call_list({canvas.path(), "find", "all"}).size(), 17u);
  auto region = [&] { return interp->call_list({"lindex", option(canvas, "-scrollregion")}); };
  const int tall = expect_laid_out();
  const std::vector<std::string> all = region();
  EXPECT_GT(tall, std::stoi(interp->call({"winfo", "height", canvas.path()})));

  // The scrollbar and the canvas follow each other.
  const std::string bar = interp->call_list({"pack", "slaves",
                                             interp->call({"winfo", "parent", canvas.path()})})
                              .at(1);
  EXPECT_EQ(interp->call({"winfo", "class", bar}), "TScrollbar");
  EXPECT_EQ(interp->call_list({"lindex", option(tk::Widget(*interp, bar), "-command")}),
            (std::vector<std::string>{canvas.path(), "yview"}));
  interp->call({canvas.path(), "yview", "moveto", "1.0"});
  settle();
  EXPECT_EQ(interp->call_list({bar, "get"}).at(1), "1.0");
  EXPECT_NE(interp->call_list({canvas.path(), "yview"}).at(0), "0.0");

  // A rebuild with fewer rows while scrolled to the bottom, where the new rows
  // are out of view: the region shrinks to them and they come into view.
  app->bells.resize(2);
  app->refresh_bell_list();
  EXPECT_EQ(interp->call_list({canvas.path(), "find", "all"}).size(), 2u);
  EXPECT_LT(expect_laid_out(), tall);
  EXPECT_EQ(interp->call_list({canvas.path(), "yview"}).at(0), "0.0");
  EXPECT_EQ(expect_drawn_in_place(), 2);

  // More rows again, with the list at the top: the region grows.
  app->bells = schedule::default_schedule();
  app->refresh_bell_list();
  EXPECT_EQ(expect_laid_out(), tall);
  EXPECT_EQ(region(), all);
}

// Tab reaches every row's speaker button, those scrolled out of view too, and the
// list scrolls to show the row it reaches; so does Shift-Tab going back.
TEST_F(ScheduleListTest, SpeakerButtonReachedWithTabIsScrolledIntoView) {
  start_app();
  const tk::Widget& canvas = app->bell_canvas;
  ASSERT_TRUE(settle_until([&] { return interp->call({"winfo", "viewable", canvas.path()}) == "1"; }));
  auto speaker = [&](size_t row) { return part(row, 2).path(); };
  auto in_view = [&](size_t row) {
    settle();
    const std::string frame = app->bell_frames.at(row).path();
    const int top = req("rooty", app->bell_frames.at(row)) - req("rooty", canvas);
    return interp->call({"winfo", "ismapped", frame}) == "1" && top >= 0 &&
           top + req("height", app->bell_frames.at(row)) <= req("height", canvas);
  };
  ASSERT_FALSE(in_view(16)) << "the list is longer than its view";
  // The key pressed where the focus is, as Tk dispatches it.
  auto tab = [&](const char* key) {
    interp->call({"event", "generate", interp->call({"focus"}), key});
    settle();
    return interp->call({"focus"});
  };
  interp->call({"focus", "-force", speaker(0)});
  ASSERT_TRUE(settle_until([&] { return interp->call({"focus"}) == speaker(0); }));
  for (size_t row = 1; row < 17; ++row) {
    EXPECT_EQ(tab("<KeyPress-Tab>"), speaker(row));
    EXPECT_TRUE(in_view(row)) << "row " << row;
  }
  for (size_t row = 16; row-- > 0;) {
    EXPECT_EQ(tab("<Shift-KeyPress-Tab>"), speaker(row));
    EXPECT_TRUE(in_view(row)) << "back, row " << row;
  }
}

TEST_F(ScheduleListTest, HighlightedRowsPushTheRowsBelowThemDown) {
  time.set(7, 35);
  start_app();
  const int plain_height = expect_laid_out();
  const int row_height = req("reqheight", app->bell_frames[0]);
  run_one_cycle();
  expect_marks(1, 2);
  // Borders of 4 (current) and 3 (next) instead of 2: 4 and 2 pixels taller.
  EXPECT_EQ(expect_laid_out(), plain_height + 4 + 2);
  EXPECT_EQ(req("reqheight", app->bell_frames[1]), row_height + 4);
  EXPECT_EQ(req("reqheight", app->bell_frames[2]), row_height + 2);
  EXPECT_GT(expect_drawn_in_place(), 3);

  press(app->stop_btn);
  EXPECT_EQ(expect_laid_out(), plain_height);
  EXPECT_GT(expect_drawn_in_place(), 3);
}

// Past about 450 rows one inner frame would be taller than an X window may be;
// each row stays where it belongs anywhere in a list of any length.
TEST_F(ScheduleListTest, LongListDrawsEveryRowInPlaceWhereverItIsScrolled) {
  Schedule bells;
  for (int i = 0; i < 600; ++i) {
    bells.push_back(std::make_shared<Bell>("Bell " + std::to_string(i + 1), "09:00", "09:05",
                                           "x.mp3", schedule::type_names()[i % 7]));
  }
  time.set(9, 2);
  start_with(bells);
  run_one_cycle();
  EXPECT_GT(expect_laid_out(), 32767);
  for (const char* fraction : {"0.0", "0.37", "0.5", "1.0"}) {
    SCOPED_TRACE(std::string("scrolled to ") + fraction);
    interp->call({app->bell_canvas.path(), "yview", "moveto", fraction});
    EXPECT_GT(expect_drawn_in_place(), 3);
  }
  // Scrolled to the end, the last row ends 5 pixels above the region's end.
  const int bottom = std::stoi(interp->call({app->bell_canvas.path(), "canvasy",
                                             std::to_string(req("height", app->bell_canvas))}));
  EXPECT_EQ(req("rooty", app->bell_frames.back()) - req("rooty", app->bell_canvas) +
                req("height", app->bell_frames.back()) + 5,
            bottom - std::stoi(interp->call({app->bell_canvas.path(), "canvasy", "0"})));
}

TEST_F(ScheduleListTest, RowsShowTheStoredTextsAsTyped) {
  const std::string odd_name = "[exec rm -rf ~] $env(HOME) { \\ %W Caf\xC3\xA9 \xF0\x9F\x94\x94";
  const std::string long_path = "/srv/sounds/a very long folder name/with spaces/bell.mp3";
  start_with({std::make_shared<Bell>(odd_name, "7:5", "08:00", long_path, "period")});
  ASSERT_EQ(app->bell_frames.size(), 1u);
  EXPECT_EQ(text(info_label(0, 0)), odd_name);
  EXPECT_EQ(text(info_label(0, 1)), "7:5 - 08:00 \xE2\x80\xA2 " + long_path);
}

TEST_F(ScheduleListTest, TypeStripTakesTheColourOfTheType) {
  struct Case {
    const char* type;
    const char* colour;
  };
  const std::vector<Case> cases = {
      {"alert", "#ff6b6b"},    {"worship", "#9b59b6"},  {"song", "#3498db"},
      {"period", "#2ecc71"},   {"register", "#f39c12"}, {"interval", "#1abc9c"},
      {"end", "#e74c3c"},      {"assembly", "#95a5a6"}, {"Alert", "#95a5a6"},
      {"", "#95a5a6"},
  };
  Schedule bells;
  for (const Case& c : cases) {
    bells.push_back(std::make_shared<Bell>(std::string("Bell ") + c.type, "09:00", "09:05",
                                           "x.mp3", c.type));
  }
  start_with(bells);
  ASSERT_EQ(app->bell_frames.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(std::string("type \"") + cases[i].type + "\"");
    EXPECT_EQ(option(strip(i), "-bg"), cases[i].colour);
    EXPECT_EQ(option(strip(i), "-width"), "5");
    // The info frame keeps the row colour whatever the type.
    EXPECT_EQ(option(part(i, 1), "-bg"), kPlainBg);
  }
}

TEST_F(ScheduleListTest, RecordLackingMembersShowsEmptyTexts) {
  start_app();
  app->bells = {std::make_shared<Bell>(schedule::Json::object()),
                std::make_shared<Bell>(schedule::Json{{"name", "Only a name"}, {"time", 730}})};
  app->refresh_bell_list();
  ASSERT_EQ(app->bell_frames.size(), 2u);
  EXPECT_EQ(text(info_label(0, 0)), "");
  EXPECT_EQ(text(info_label(0, 1)), " -  \xE2\x80\xA2 ");
  EXPECT_EQ(option(strip(0), "-bg"), "#95a5a6");
  EXPECT_EQ(text(info_label(1, 0)), "Only a name");
  EXPECT_EQ(text(info_label(1, 1)), " -  \xE2\x80\xA2 ");

  // Neither record is ever current or next; the highlight cycle goes on without an error.
  time.set(7, 35);
  run_one_cycle();
  time.advance_ms(2000);
  expect_marks(-1, -1);
  EXPECT_EQ(text(app->next_bell_label), "Next: --");
}

TEST_F(ScheduleListTest, RefreshReplacesEveryRow) {
  start_app();
  const size_t commands = interp->live_command_count();
  for (int i = 0; i < 3; ++i) app->refresh_bell_list();
  EXPECT_EQ(interp->live_command_count(), commands) << "rebuilds leave no commands behind";
  const std::string first_row = app->bell_frames[0].path();
  app->bells.erase(app->bells.begin() + 2, app->bells.end());
  app->bells[0]->set_text(schedule::member::name, "Renamed");
  app->refresh_bell_list();
  ASSERT_EQ(app->bell_frames.size(), 2u);
  EXPECT_EQ(app->bell_list_frame.children().size(), 2u);
  EXPECT_FALSE(exists(first_row));
  EXPECT_EQ(text(info_label(0, 0)), "Renamed");
  EXPECT_EQ(text(info_label(1, 0)), "Worship Start");
}

// Running with the default schedule at a given time: which rows are marked.
struct MarkCase {
  const char* label;
  int h, m, s;
  int current, next;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.label; }

class ScheduleListMarksAt : public ScheduleListTest,
                            public ::testing::WithParamInterface<MarkCase> {};

TEST_P(ScheduleListMarksAt, MarksTheCurrentAndNextRows) {
  const MarkCase& c = GetParam();
  time.set(c.h, c.m, c.s);
  start_app();
  time.advance_ms(1000);
  expect_marks(-1, -1);  // stopped: nothing marked
  run_one_cycle();
  expect_marks(c.current, c.next);
}

INSTANTIATE_TEST_SUITE_P(
    DefaultSchedule, ScheduleListMarksAt,
    ::testing::Values(MarkCase{"WorshipStartCurrent", 7, 35, 0, 1, 2},
                      MarkCase{"AfterTheDay", 13, 40, 0, -1, 0},
                      MarkCase{"BetweenBells", 7, 47, 0, -1, 3},
                      MarkCase{"BeforeTheDay", 6, 0, 0, -1, 0},
                      MarkCase{"LastBellCurrentFirstNext", 13, 33, 30, 16, 0}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.label); });

TEST_F(ScheduleListTest, OneBellInsideItsWindowIsMarkedCurrentOnly) {
  start_with({std::make_shared<Bell>("Only", "09:00", "09:30", "x.mp3", "period")});
  time.set(9, 10);
  run_one_cycle();
  EXPECT_EQ(look(0), kCurrent);
}

TEST_F(ScheduleListTest, StoppedScheduleLeavesRowsPlain) {
  time.set(7, 35);
  start_app();
  time.advance_ms(3000);
  expect_marks(-1, -1);
}

TEST_F(ScheduleListTest, StopReturnsEveryRowToPlainAndStartMarksAgain) {
  time.set(7, 35);
  start_app();
  run_one_cycle();
  expect_marks(1, 2);

  press(app->stop_btn);
  expect_marks(-1, -1);
  time.advance_ms(2000);
  expect_marks(-1, -1);

  // Same minute, same bells: the marks come back after START.
  press(app->start_btn);
  time.advance_ms(kHalfSecondAndABit);
  expect_marks(1, 2);
}

// Running with the default schedule across a boundary: the marks move and no
// row keeps a mark it no longer has.
struct MoveCase {
  const char* label;
  int h, m, s;  // half a second later the first cycle runs
  int before_current, before_next;
  int after_current, after_next;  // half a second into the following minute
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.label; }

class ScheduleListMarksMove : public ScheduleListTest,
                              public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ScheduleListMarksMove, MovesWithoutStaleMarks) {
  const MoveCase& c = GetParam();
  time.set(c.h, c.m, c.s);
  start_app();
  run_one_cycle();
  expect_marks(c.before_current, c.before_next);
  time.advance_ms(1000);
  expect_marks(c.after_current, c.after_next);
  time.advance_ms(5000);
  expect_marks(c.after_current, c.after_next);
}

INSTANTIATE_TEST_SUITE_P(
    DefaultSchedule, ScheduleListMarksMove,
    ::testing::Values(MoveCase{"WorshipToSchoolTheme", 7, 42, 59, 1, 2, 2, 3},
                      MoveCase{"SchoolThemeEnds", 7, 44, 59, 2, 3, -1, 3},
                      MoveCase{"NextBecomesCurrent", 7, 49, 59, -1, 3, 3, 4},
                      MoveCase{"FirstBellOfTheDay", 7, 26, 59, -1, 0, 0, 1},
                      MoveCase{"LastBellEnds", 13, 33, 59, 16, 0, -1, 0}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.label); });

TEST_F(ScheduleListTest, RebuildWhileRunningMarksTheNewRows) {
  time.set(7, 35);
  start_app();
  run_one_cycle();
  expect_marks(1, 2);
  app->refresh_bell_list();
  expect_marks(-1, -1);
  time.advance_ms(500);
  expect_marks(1, 2);
}

// A bell appended to the working schedule without a rebuild has no row.
struct UnrowedCase {
  const char* label;
  const char* time;
  const char* end;
  int h, m;
  int current, next;  // among the 17 rows
};
void PrintTo(const UnrowedCase& c, std::ostream* os) { *os << c.label; }

class ScheduleListUnrowedBell : public ScheduleListTest,
                                public ::testing::WithParamInterface<UnrowedCase> {};

TEST_P(ScheduleListUnrowedBell, IsNeverMarked) {
  const UnrowedCase& c = GetParam();
  time.set(c.h, c.m);
  start_app();
  app->bells.push_back(std::make_shared<Bell>("Added", c.time, c.end, "x.mp3", "period"));
  run_one_cycle();
  time.advance_ms(1500);
  ASSERT_EQ(app->bell_frames.size(), 17u);
  EXPECT_EQ(app->bell_list_frame.children().size(), 17u);
  expect_marks(c.current, c.next);
}

INSTANTIATE_TEST_SUITE_P(
    AppendedBell, ScheduleListUnrowedBell,
    ::testing::Values(
        // The appended bell (position 17) is current; tomorrow's first bell is next.
        UnrowedCase{"AppendedIsCurrent", "23:00", "23:30", 23, 10, -1, 0},
        // The appended bell (position 17) is next; nothing is current.
        UnrowedCase{"AppendedIsNext", "14:00", "14:30", 13, 40, -1, -1}),
    [](const ::testing::TestParamInfo<UnrowedCase>& info) {
      return std::string(info.param.label);
    });

TEST_F(ScheduleListTest, BellAppendedAfterRowsMarkedClearsTheOldMark) {
  // Row 0 is next at 13:40 until a later bell appears beyond the last row.
  time.set(13, 40);
  start_app();
  run_one_cycle();
  expect_marks(-1, 0);
  app->bells.push_back(std::make_shared<Bell>("Added", "14:00", "14:30", "x.mp3", "period"));
  time.advance_ms(kHalfSecondAndABit);
  expect_marks(-1, -1);
}

// A bell added last that starts before the rest: the Next line, the marked row
// and the bell that rings all name it, and after it the day's first again.
TEST_F(ScheduleListTest, BellListedLastButStartingFirstIsNextEverywhere) {
  Schedule bells = schedule::default_schedule();
  bells.push_back(std::make_shared<Bell>("Night Check", "03:01", "03:02", "x.mp3", "alert"));
  const Schedule unsorted = {std::make_shared<Bell>("Third", "10:00", "10:10", "x.mp3", "period"),
                             std::make_shared<Bell>("First", "08:00", "08:10", "x.mp3", "period"),
                             std::make_shared<Bell>("Second", "09:00", "09:10", "x.mp3", "period")};
  struct Case {
    const char* what;
    const Schedule& bells;
    int h, m, s;
    std::string next_line;  // after the first tick while running
    int current, next;      // marked rows
  } cases[] = {
      {"added at 03:01, just before it", bells, 3, 0, 55, "Next: Night Check at 03:01", -1, 17},
      {"unsorted, before all", unsorted, 7, 0, 0, "Next: First at 08:00", -1, 1},
      {"unsorted, in the first", unsorted, 8, 5, 0, "Next: Second at 09:00", 1, 2},
      {"unsorted, after all: tomorrow's first", unsorted, 11, 0, 0, "Next: First at 08:00", -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.reset();
    time.set(c.h, c.m, c.s);
    start_with(c.bells);
    run_one_cycle();
    time.advance_ms(1000);
    EXPECT_EQ(text(app->next_bell_label), c.next_line);
    expect_marks(c.current, c.next);
  }

  // The first case again, through its bell's minute.
  app.reset();
  time.set(3, 0, 58);
  start_with(bells);
  run_one_cycle();
  time.advance_ms(2500);  // 03:01:01
  EXPECT_EQ(text(app->status_label), "\xF0\x9F\x94\x87 Night Check: not heard")
      << "rung, and its missing sound told";
  EXPECT_EQ(app->last_ring_minute, testing_support::rung_at("03:01"));
  EXPECT_EQ(text(app->next_bell_label), "Next: Alert Bell Start at 07:27");
  expect_marks(17, 0);
}

TEST_F(ScheduleListTest, EmptyScheduleHasNoRows) {
  start_with({});
  EXPECT_TRUE(app->bells.empty());
  EXPECT_TRUE(app->bell_frames.empty());
  EXPECT_TRUE(app->bell_list_frame.children().empty());
  time.set(7, 35);
  run_one_cycle();
  time.advance_ms(5000);
  EXPECT_TRUE(app->bell_list_frame.children().empty());
  EXPECT_EQ(time.pending_with_delay(500), 1u);  // the cycle goes on
}

}  // namespace
