// The Bell Log window in a real Tk window: the days newest first under their headings,
// bells that were not heard in red, the log's path, read-only, scrolled with the keys,
// closed by Escape, ✗ Close and the window manager; its size the same however long the
// log; and filled from a read of the real files when it answers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ui/palette.hpp"
#include "editor/bell_log_window.hpp"
#include "support/temp_dir.hpp"
#include "toolkit/screen.hpp"
#include "toolkit/tcl_loop_post.hpp"
#include "toolkit/tcl_timers.hpp"

namespace {

using editor::BellLogWindow;
using schedule::LocalTime;
using testing_support::TempDir;

// Noon on a Monday, with the weekday set by hand because nothing here parses it. It is the "today"
// from which the seven days are counted.
LocalTime today() {
  LocalTime t;
  t.year = 2026;
  t.month = 3;
  t.day = 2;
  t.weekday = 1;
  t.hour = 12;
  return t;
}

// Puts a log line together by hand, with no cleaning of the fields, so a test decides every byte
// between the tabs.
std::string line(const std::string& stamp, const std::string& event, const std::string& name,
                 const std::string& detail) {
  return stamp + "+0100\t" + event + "\t" + name + "\t" + detail + "\n";
}

// A school's morning and the day before.
const std::string kLog = line("2026-03-01 13:33:00", "Played", "End Bell", "end.mp3") +
                         line("2026-03-01 16:00:00", "Stopped", "", "Tolvane quit") +
                         line("2026-03-02 07:31:10", "Started", "", "resumed after a restart") +
                         line("2026-03-02 07:31:10", "Missed", "Alert Bell Start",
                              "due at 07:27: Tolvane was not running") +
                         line("2026-03-02 07:31:10", "Played", "Worship Start", "worship.mp3 (70 seconds late)") +
                         line("2026-03-02 07:43:00", "Not played", "School Theme", "songs.mp3: file not found") +
                         line("2026-03-02 07:50:00", "Played", "Period 1 🔔 الحصة", "period1.mp3") +
                         line("2026-03-02 08:01:12", "Tested", "Period 2", "period2.mp3");

class BellLogWindowTest : public ::testing::Test {
 protected:
  // Takes the text through the real parser and the real choice of days, so a window test sees the
  // view a read would give. The paths are filled in here because recent_days is given entries and
  // a date, not files.
  store::LogView view_of(const std::string& text) {
    store::LogView view = store::recent_days(store::parse_log(text), today());
    view.path = "/srv/tolvane/bell_log.txt";
    view.older_path = "/srv/tolvane/bell_log.1.txt";
    return view;
  }
  // The update lets Tk lay the window out, so that sizes and positions can be asked for straight
  // away. The paths are just shown; no file is read.
  std::unique_ptr<BellLogWindow> open() {
    auto w = std::make_unique<BellLogWindow>(tk, ".", "/srv/tolvane/bell_log.txt",
                                             "/srv/tolvane/bell_log.1.txt");
    tk.update();
    return w;
  }
  // The list's text, line by line.
  std::vector<std::string> lines(const BellLogWindow& w) {
    // A Tk text widget keeps a newline of its own at the end, and "end - 1 chars" leaves it out.
    std::string text = w.list().call("get", {"1.0", "end - 1 chars"});
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
      out.push_back(text.substr(from, at - from));
    }
    // Text after the last newline is a line too, while a text that ends in a newline adds no empty
    // one.
    if (from < text.size()) out.push_back(text.substr(from));
    return out;
  }
  // The lines (1-based) whose first character carries a tag.
  std::vector<int> lines_tagged(const BellLogWindow& w, const std::string& tag) {
    std::vector<int> out;
    // The index comes back as line.column, such as "12.0", and stoi stops at the dot. "end" lies
    // on the line after the last one, so the loop stops short of it.
    const int end = std::stoi(w.list().call("index", {"end"}));
    for (int l = 1; l < end; ++l) {
      for (const std::string& t : tk.call_list({w.list().path(), "tag", "names", std::to_string(l) + ".0"})) {
        if (t == tag) out.push_back(l);
      }
    }
    return out;
  }
  // yview gives the top and the bottom of the visible part as fractions of the whole; the first is
  // 0.0 when the list stands at its start.
  double view_top(const BellLogWindow& w) { return std::stod(tk.call_list({w.list().path(), "yview"}).at(0)); }
  // Sends a key as a user would. Generated key events go to the widget that has the focus, so the
  // focus is forced first and left to settle, and the second update lets the bindings do their
  // work.
  void key(const BellLogWindow& w, const char* keysym) {
    tk.call({"focus", "-force", w.list().path()});
    tk.update();
    tk.call({"event", "generate", w.list().path(), std::string("<KeyPress-") + keysym + ">"});
    tk.update();
  }

  tk::Interp tk;
};

TEST_F(BellLogWindowTest, ShowsTheDaysNewestFirstWithBellsNotHeardInRed) {
  auto w = open();
  // Until the first view arrives, the list holds one line saying that the log is being read;
  // show() replaces it.
  EXPECT_EQ(lines(*w), (std::vector<std::string>{"Reading the bell log…"}));
  w->show(view_of(kLog));
  tk.update();
  // Three events share 07:31:10 and still come out in reverse of the order they were written, so
  // the order cannot rest on the time alone.
  EXPECT_EQ(lines(*w), (std::vector<std::string>{
                           "Monday, March 02, 2026",
                           "08:01:12\tTested\tPeriod 2\tperiod2.mp3",
                           "07:50:00\tPlayed\tPeriod 1 🔔 الحصة\tperiod1.mp3",
                           "07:43:00\tNot played\tSchool Theme\tsongs.mp3: file not found",
                           "07:31:10\tPlayed\tWorship Start\tworship.mp3 (70 seconds late)",
                           "07:31:10\tMissed\tAlert Bell Start\tdue at 07:27: Tolvane was not running",
                           "07:31:10\tStarted\t\tresumed after a restart",
                           "Sunday, March 01, 2026",
                           "16:00:00\tStopped\t\tTolvane quit",
                           "13:33:00\tPlayed\tEnd Bell\tend.mp3",
                       }));
  EXPECT_EQ(lines_tagged(*w, "warn"), (std::vector<int>{4, 6})) << "Not played and Missed, nothing else";
  EXPECT_EQ(tk.call({w->list().path(), "tag", "cget", "warn", "-foreground"}), ui::palette::danger);
  EXPECT_EQ(lines_tagged(*w, "day"), (std::vector<int>{1, 8}));
  EXPECT_EQ(tk.call({w->list().path(), "tag", "cget", "day", "-foreground"}), ui::palette::headline);
  EXPECT_EQ(w->list().cget("-bg"), ui::palette::card);
  EXPECT_EQ(w->window().cget("-bg"), ui::palette::window);
  EXPECT_EQ(tk.call({"wm", "title", w->window().path()}), "Bell Log");
  EXPECT_EQ(w->path_field().call("get"), "/srv/tolvane/bell_log.txt");
  EXPECT_EQ(w->path_field().cget("-state"), "readonly") << "it can be selected and copied";
  EXPECT_EQ(w->close_button().cget("-text"), "✗ Close");
  EXPECT_EQ(w->close_button().cget("-bg"), ui::palette::danger);
}

TEST_F(BellLogWindowTest, FollowsTheDesktopsScaleWithAFocusRingOnEachField) {
  for (const int dpi : {96, 144, 192}) {
    const tk::Scale scale(dpi);
    // The scale is taken on by the whole interpreter, not by one window, so the test sets it back
    // at the end.
    tk::adopt_scale(tk, scale);
    BellLogWindow w(tk, ".", "/srv/tolvane/bell_log.txt", "/srv/tolvane/bell_log.1.txt", scale);
    w.show(view_of(kLog));
    tk.update();
    // The expected size is worked out from the screen's work area, so the check also holds on a
    // screen too small for the full window.
    const tk::Placement fitted = tk::fit_within(tk::work_area(tk, w.window().path()),
                                                scale.px(BellLogWindow::kWidth), scale.px(BellLogWindow::kHeight));
    const std::string g = tk.call({"wm", "geometry", w.window().path()});
    // The geometry reads as width x height + x + y. The part from the first plus sign on is the
    // position, which is not checked.
    EXPECT_EQ(g.substr(0, g.find('+')), std::to_string(fitted.width) + "x" + std::to_string(fitted.height))
        << dpi;
    // The header is found by its place, row 0 of the window's grid. A second widget in that row
    // would make this a list of paths and break the next call.
    const std::string header = tk.call({"grid", "slaves", w.window().path(), "-row", 0});
    EXPECT_EQ(tk.call({header, "cget", "-height"}), std::to_string(scale.px(70))) << dpi;
    // Three tab stops for the three tabs in a line: they place the event, the name and the detail
    // after the time.
    EXPECT_EQ(w.list().cget("-tabs"), std::to_string(scale.px(90)) + " left " + std::to_string(scale.px(200)) +
                                          " left " + std::to_string(scale.px(430)) + " left")
        << dpi;
    EXPECT_EQ(w.list().cget("-padx"), std::to_string(scale.px(14))) << dpi;
    for (const tk::Widget* field : {&w.list(), &w.path_field(), &w.close_button()}) {
      // The ring's width comes from border() and not from px(), so it follows the rule for borders
      // at each scale.
      EXPECT_EQ(field->cget("-highlightthickness"), std::to_string(scale.border(1))) << field->path() << " " << dpi;
      EXPECT_EQ(field->cget("-highlightcolor"), ui::palette::focus_ring) << field->path();
    }
    w.close();
  }
  tk::adopt_scale(tk, tk::Scale());
}

TEST_F(BellLogWindowTest, SaysWhenThereIsNothingOrTheLogCouldNotBeRead) {
  auto w = open();
  // An empty log is not an error: it gets a sentence of its own, with no heading.
  w->show(view_of(""));
  EXPECT_EQ(lines(*w), (std::vector<std::string>{"Nothing has been logged in the last 7 days."}));

  // A view can carry an error and entries at once, as when one of the two files is refused and the
  // other is read.
  store::LogView failed = view_of(kLog);
  failed.error = "/srv/tolvane/bell_log.txt is not a regular file";
  w->show(failed);
  const std::vector<std::string> shown = lines(*w);
  ASSERT_GT(shown.size(), 2u);
  EXPECT_EQ(shown[0], "The bell log could not be read: /srv/tolvane/bell_log.txt is not a regular file");
  EXPECT_EQ(shown[1], "Monday, March 02, 2026") << "what could be read is shown after it";
  // The error has a tag of its own, on its one line; the days below it keep their usual look.
  EXPECT_EQ(lines_tagged(*w, "error"), (std::vector<int>{1}));

  store::LogView cut = view_of(kLog);
  // Set by hand, so the note can be checked without a log long enough to overrun the view.
  cut.left_out = 1234;
  w->show(cut);
  // The note comes last, where the list breaks off, because the events left out are older than the
  // ones shown.
  EXPECT_EQ(lines(*w).back(), "1234 older events of these days are not shown here; the file holds them.");
}

TEST_F(BellLogWindowTest, IsReadOnlyAndScrollsWithTheKeys) {
  std::string many;
  for (int i = 0; i < 2000; ++i) {
    char stamp[32];
    // One event a second from 06:00:00, the last at 06:33:19, so the whole log falls on one day
    // and under one heading.
    std::snprintf(stamp, sizeof stamp, "2026-03-02 %02d:%02d:%02d", 6 + i / 3600, (i / 60) % 60, i % 60);
    many += line(stamp, i % 7 == 0 ? "Not played" : "Played", "Bell " + std::to_string(i), "bell.mp3");
  }
  auto w = open();
  w->show(view_of(many));
  tk.update();
  const std::vector<std::string> before = lines(*w);
  // One heading and 2,000 events. There is no note of events left out, so this many still fit the
  // view's bound.
  ASSERT_EQ(before.size(), 2001u);
  EXPECT_EQ(view_top(*w), 0.0);

  // A letter and both deleting keys, since a text widget left editable would act on each of them.
  key(*w, "a");
  key(*w, "BackSpace");
  key(*w, "Delete");
  EXPECT_EQ(lines(*w), before) << "nothing typed changes the list";

  // Next and Prior are Tk's names for Page Down and Page Up.
  key(*w, "Next");
  const double after_page = view_top(*w);
  EXPECT_GT(after_page, 0.0);
  key(*w, "Down");
  EXPECT_GT(view_top(*w), after_page);
  key(*w, "Prior");
  key(*w, "Up");
  // One page and one line back from a position one page and one line down has to end above the
  // place where the first page left off.
  EXPECT_LT(view_top(*w), after_page);
  // bbox gives an empty answer for a character that is not on the screen, which makes it a test of
  // what can be seen.
  auto shown = [&](const char* index) { return !w->list().call("bbox", {index}).empty(); };
  // "end - 2 chars" is the last character before the newline that Tk keeps at the end.
  EXPECT_FALSE(shown("end - 2 chars"));
  key(*w, "End");
  EXPECT_TRUE(shown("end - 2 chars")) << "the oldest event is in view";
  EXPECT_FALSE(shown("1.0"));
  key(*w, "Home");
  EXPECT_TRUE(shown("1.0"));
  EXPECT_EQ(view_top(*w), 0.0);
}

TEST_F(BellLogWindowTest, KeepsItsSizeHoweverLongTheLog) {
  auto small = open();
  small->show(view_of(kLog));
  tk.update();
  // Taken after the update, when the layout has settled. The string holds the position as well,
  // which the comparison below cuts off.
  const std::string size = tk.call({"winfo", "geometry", small->window().path()});
  small->close();

  // Long names and many lines: a frame or a label per event would pass 32,767 pixels.
  std::string many;
  // 3,000 events are more than a view holds, and the 400-character fields are wider than any
  // column, so length and width are both strained at once.
  for (int i = 0; i < 3000; ++i) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026-03-02 %02d:%02d:%02d", 6 + i / 3600, (i / 60) % 60, i % 60);
    many += line(stamp, "Played", std::string(400, 'W'), std::string(400, 'x'));
  }
  auto big = open();
  big->show(view_of(many));
  tk.update();
  EXPECT_EQ(tk.call({"winfo", "geometry", big->window().path()}).substr(0, size.find('+')),
            size.substr(0, size.find('+')));
  // The list has to scroll inside its frame and not grow with its content.
  EXPECT_LT(std::stoi(tk.call({"winfo", "height", big->list().path()})), 1100);
  const std::vector<std::string> shown = lines(*big);
  // One heading, two lines for each event kept because its name overruns the column, and the note
  // about the rest.
  EXPECT_EQ(shown.size(), 1u + 2 * store::kLogViewEntries + 1u) << "the newest, and a note";
  // A name too wide for its column has the detail below it, in the detail's column.
  EXPECT_EQ(shown.at(1), "06:49:59\tPlayed\t" + std::string(400, 'W'));
  // The three tabs lead past the time, the event and the name, so the detail starts at the same
  // stop as on an ordinary line.
  EXPECT_EQ(shown.at(2), "\t\t\t" + std::string(400, 'x'));
}

TEST_F(BellLogWindowTest, EscapeCloseAndTheWindowManagerCloseIt) {
  struct Way {
    const char* label;
    std::function<void(BellLogWindow&)> close;
  };
  const Way ways[] = {
      {"Escape in the list", [&](BellLogWindow& w) {
         // The focus is in the list here; the next case puts it in the path field, since a key
         // goes to the widget that has the focus.
         key(w, "Escape");
       }},
      {"Escape in the path field", [&](BellLogWindow& w) {
         tk.call({"focus", "-force", w.path_field().path()});
         tk.update();
         tk.call({"event", "generate", w.path_field().path(), "<KeyPress-Escape>"});
       }},
      {"✗ Close", [](BellLogWindow& w) { w.close_button().call("invoke"); }},
      {"the window manager's close", [&](BellLogWindow& w) {
         // The inner call asks Tk which command is set for WM_DELETE_WINDOW and the outer one runs
         // it, as a click on the frame's close button would.
         tk.call({tk.call({"wm", "protocol", w.window().path(), "WM_DELETE_WINDOW"})});
       }},
  };
  for (const Way& way : ways) {
    // A new window for each way, because the one before it is closed by then.
    auto w = open();
    ASSERT_TRUE(w->exists());
    way.close(*w);
    tk.update();
    EXPECT_FALSE(w->exists()) << way.label;
  }
  // A window whose object is gone still closes, and showing into a closed one does nothing.
  auto w = open();
  // The paths are copied out while the object lives; after reset() the Tk window is still there
  // but can be reached by its name alone.
  const std::string path = w->window().path();
  const std::string close = w->close_button().path();
  w.reset();
  // The button's command has to work without the C++ object, or a window that outlived it could
  // not be closed.
  tk.call({close, "invoke"});
  EXPECT_EQ(tk.call({"winfo", "exists", path}), "0");
  auto again = open();
  again->close();
  // A read may answer after the user has closed the window, so show() has to leave the destroyed
  // widgets alone. Getting through this call without an error is the whole check.
  again->show(view_of(kLog));
}

TEST_F(BellLogWindowTest, FillsInFromTheFilesWhenTheReadAnswers) {
  TempDir dir;
  dir.write("bell_log.1.txt", line("2026-03-01 13:33:00", "Played", "End Bell", "end.mp3"));
  dir.write("bell_log.txt", line("2026-03-02 07:27:00", "Played", "Alert Bell Start", "alert.mp3"));
  // The reader's answer comes back through Tcl's own event loop, so it arrives during the
  // tk.update() calls below.
  tk::TclLoopPost loop(tk);
  tk::TclTimers timers(tk);
  store::BellLogReader reader(loop, timers, dir.path());
  // The window opens at once with the path already in place, and the list is filled in when the
  // read answers.
  std::shared_ptr<BellLogWindow> w = editor::open_bell_log(tk, ".", reader, today());
  EXPECT_EQ(w->path_field().call("get"), (dir / "bell_log.txt").string());
  // One deadline for both waits in this test; it keeps a read that gives no answer from hanging
  // the run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Four lines are two headings with an event each. The line shown while reading is a single one,
  // so it does not end the wait.
  while (lines(*w).size() < 4 && std::chrono::steady_clock::now() < deadline) {
    tk.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The two files are shown as one log, the event from the older file under its own day.
  EXPECT_EQ(lines(*w), (std::vector<std::string>{"Monday, March 02, 2026",
                                                 "07:27:00\tPlayed\tAlert Bell Start\talert.mp3",
                                                 "Sunday, March 01, 2026",
                                                 "13:33:00\tPlayed\tEnd Bell\tend.mp3"}));

  // A FIFO named like the log is refused, and said so, rather than waited for.
  std::filesystem::remove(dir / "bell_log.txt");
  // The older file stays as it is, so the refused read still has something to show under its
  // error.
  ASSERT_EQ(mkfifo((dir / "bell_log.txt").c_str(), 0644), 0);
  w = editor::open_bell_log(tk, ".", reader, today());
  // More than one line means the text shown while reading has been replaced by the error and what
  // follows it.
  while (lines(*w).size() < 2 && std::chrono::steady_clock::now() < deadline) {
    tk.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(lines(*w).empty());
  EXPECT_EQ(lines(*w)[0], "The bell log could not be read: " + (dir / "bell_log.txt").string() +
                              " is not a regular file");
}

}  // namespace
