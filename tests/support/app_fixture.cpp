/*
 * Builds and tears down the application under test, and gives tests ways to drive its windows and
 * check them through Tcl commands. SetUp makes the interpreter and ties the fakes' answers to the
 * hand-driven clock; start_app then constructs the writer and the application on top of them.
 * Waits for file work run the manual loop, while waits for the display run Tk's events. The lookup
 * helpers walk the live widget tree on each call, so they see the windows as they stand then. The
 * canvas checks recompute the expected layout from the sizes the rows ask for.
 */
#include "support/app_fixture.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace testing_support {

::testing::AssertionResult is_save_error(const AskedBox& box, const std::string& in_use) {
  if (box.kind != "error" || box.title != "Save Error") {
    return ::testing::AssertionFailure() << "not a Save Error box: " << ::testing::PrintToString(box);
  }
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  if (box.text.rfind(in_use, 0) != 0) {
    return ::testing::AssertionFailure() << "the box does not begin with \"" << in_use
                                         << "\": " << box.text;
  }
  // A text equal to in_use passes the prefix test, so only a longer one shows that a reason was
  // added.
  if (box.text.size() <= in_use.size()) {
    return ::testing::AssertionFailure() << "no reason follows: " << box.text;
  }
  return ::testing::AssertionSuccess();
}

void AppTest::SetUp() {
  interp = std::make_unique<tk::Interp>();
  time.set(6, 0, 0);
  // Play outcomes and the answers START asks for come back at the next run of due timers.
  audio.deliver_through(time);
  sleep.deliver_through(time);
  clock_sync.deliver_through(time);
}

// The order matters. The working directory is restored while dir still exists, and the application
// goes before the writer and the interpreter it was given references to. Background errors are
// read after the application is gone, so those raised while it was being destroyed count too. The
// message's front() is evaluated only when the list is not empty.
void AppTest::TearDown() {
  if (old_cwd_) std::filesystem::current_path(*old_cwd_);
  app.reset();
  writer.reset();
  if (interp) {
    EXPECT_TRUE(interp->background_errors().empty())
        << "first background error: " << interp->background_errors().front();
  }
  interp.reset();
}

// The limit is 20 seconds of real time, since the fake clock does not move here. The condition is
// tested after each round of events and before the deadline, so it is always tried at least once.
bool AppTest::settle_until(const std::function<bool()>& condition) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (true) {
    settle();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A writer that already exists is kept, so writer_limits and writer_perform must be set before the
// first start. The removable_medium lambda reads the member at each call, so a test can change the
// medium while the application runs.
void AppTest::start_app() {
  if (!writer) writer = std::make_unique<store::FileWriter>(loop, time, writer_limits, writer_perform);
  app = std::make_unique<console::Tolvane>(
      console::Services{*interp, time, time, dialogs, audio, sleep, clock_sync, loop, *writer,
                        settings_path(), password_path(), scale,
                        [this] { return removable_medium; },
                        settings_through_writer ? writer.get() : nullptr, wait_for_write});
  EXPECT_TRUE(loop.run_until([&] { return app->last_run_known(); }))
      << "the record of the last run was never read";
}

// Pending writes are finished first, as one still under way could put the record back after its
// removal. A record that does not exist is no error.
void AppTest::forget_last_run() {
  settle_files();
  std::filesystem::remove(record_path());
}

void AppTest::settle_files() {
  if (!writer) return;  // nothing asked yet
  EXPECT_TRUE(loop.run_until([&] { return writer->jobs() == 0 && writer->waiting() == 0; }))
      << "the writer did not finish";
}

bool AppTest::save_with_update_name() {
  if (!app->settings_window_open()) app->show_settings_window();
  const std::vector<tk::Widget> windows = toplevels_titled("Settings");
  if (windows.size() != 1) {
    ADD_FAILURE() << windows.size() << " settings windows are open";
    return false;
  }
  // Boxes from earlier steps stay in the list, so only those added by this press are examined:
  // with 2 already asked, the search starts at index 2.
  const size_t asked = dialogs.asked.size();
  press(button(windows[0], "Update Name"));
  for (size_t i = asked; i < dialogs.asked.size(); ++i) {
    if (dialogs.asked[i].title == "Save Error") return false;
  }
  return true;
}

void AppTest::work_in_dir() {
  // Only the first call stores the directory; a second would otherwise store dir itself as the
  // place to return to.
  if (!old_cwd_) old_cwd_ = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
}

size_t AppTest::armed_ticks() const {
  // Rounds up to the next whole second of the day. At 06:00:00.2 the time is 21600200000
  // microseconds and the bound 21601000000, so something due at 06:00:00.5 is left out and a tick
  // just after 06:00:01 is counted.
  const std::int64_t next_second = (time.now().micros_of_day() / 1000000 + 1) * 1000000;
  size_t n = 0;
  for (const schedule::LocalTime& due : time.pending_due(0, 1000 + schedule::kTickAfterSecondMs + 1)) {
    n += due.micros_of_day() >= next_second ? 1 : 0;
  }
  return n;
}

bool AppTest::exists(const std::string& path) const {
  return interp->call({"winfo", "exists", path}) == "1";
}

std::vector<std::string> AppTest::descendants(const std::string& path) const {
  std::vector<std::string> out;
  std::function<void(const std::string&)> walk = [&](const std::string& p) {
    out.push_back(p);
    for (const std::string& c : interp->call_list({"winfo", "children", p})) walk(c);
  };
  walk(path);
  return out;
}

tk::Widget AppTest::button(const tk::Widget& window, const std::string& label) const {
  for (const std::string& p : descendants(window.path())) {
    // The class is tested first because asking for -text is a Tcl error on widgets without that
    // option, such as frames.
    if (interp->call({"winfo", "class", p}) == "Button" && interp->call({p, "cget", "-text"}) == label) {
      return tk::Widget(*interp, p);
    }
  }
  ADD_FAILURE() << "no button " << label;
  return tk::Widget();
}

std::vector<tk::Widget> AppTest::toplevels_titled(const std::string& title) const {
  std::vector<tk::Widget> out;
  for (const std::string& c : interp->call_list({"winfo", "children", "."})) {
    // The class test comes first here too, since wm title fails on a window that is not a
    // top-level.
    if (interp->call({"winfo", "class", c}) == "Toplevel" &&
        interp->call({"wm", "title", c}) == title) {
      out.emplace_back(*interp, c);
    }
  }
  return out;
}

void AppTest::type_into(const tk::Widget& entry, const std::string& value) const {
  interp->call({entry.path(), "delete", "0", "end"});
  interp->call({entry.path(), "insert", "0", value});
}

tk::Widget AppTest::cell(size_t row, editor_row::Cell c) const {
  const std::vector<std::string> rows = app->bell_settings_frame.children();
  EXPECT_LT(row, rows.size());
  // The expectation above records the failure but does not stop the function, so this return keeps
  // rows[row] within bounds.
  if (row >= rows.size()) return tk::Widget(*interp, "");
  const std::vector<std::string> slaves = interp->call_list(
      {"grid", "slaves", rows[row], "-row", std::to_string(c.row), "-column",
       std::to_string(c.column)});
  EXPECT_EQ(slaves.size(), 1u) << rows[row] << " " << c.row << "," << c.column;
  return tk::Widget(*interp, slaves.empty() ? std::string() : slaves.front());
}

void AppTest::type_into(size_t row, editor_row::Cell c, const std::string& value) const {
  type_into(cell(row, c), value);
}

std::vector<std::string> AppTest::notice_texts() const {
  std::vector<std::string> out;
  for (const tk::Widget& n : toplevels_titled("Notification")) {
    for (const std::string& c : n.children()) out.push_back(interp->call({c, "cget", "-text"}));
  }
  return out;
}

std::vector<std::string> AppTest::coloured_notices() const {
  std::vector<std::string> out;
  for (const tk::Widget& n : toplevels_titled("Notification")) {
    for (const std::string& c : n.children()) {
      out.push_back(option(n, "-bg") + " " + interp->call({c, "cget", "-text"}));
    }
  }
  return out;
}

namespace {

// Parsing stops at the first character that is not part of an integer, so a canvas answer of
// "120.0" reads as 120. An answer with no leading number throws.
int number(tk::Interp& tk, const tk::Words& words) { return std::stoi(tk.call(words)); }

int widest_request(tk::Interp& tk, const std::vector<std::string>& rows) {
  int widest = 0;
  for (const std::string& row : rows) widest = std::max(widest, number(tk, {"winfo", "reqwidth", row}));
  return widest;
}

}  // namespace

// Walks the rows with a running top edge, adding pady before and after each. With pady 2 and rows
// asking for heights 20 and 30, the rows belong at 2 and 26 and the region is 58 high.
int AppTest::expect_stacked(const tk::Widget& canvas, const std::vector<std::string>& rows,
                            int padx, int pady) const {
  settle();
  std::map<std::string, std::string> items;  // by row
  for (const std::string& item : interp->call_list({canvas.path(), "find", "all"})) {
    EXPECT_EQ(interp->call({canvas.path(), "type", item}), "window");
    // Keyed by the row's window path, so the order in which the canvas lists its items does not
    // matter.
    items[interp->call({canvas.path(), "itemcget", item, "-window"})] = item;
  }
  EXPECT_EQ(items.size(), rows.size());
  const int widest = widest_request(*interp, rows);
  int top = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    top += pady;
    auto it = items.find(rows[i]);
    if (it == items.end()) {
      ADD_FAILURE() << "no item for " << rows[i];
      continue;
    }
    const std::vector<std::string> xy = interp->call_list({canvas.path(), "coords", it->second});
    EXPECT_EQ(xy.size(), 2u);
    if (xy.size() == 2) {
      // Canvas coordinates come back as decimals such as "4.0", so they are compared as numbers
      // and not as text.
      EXPECT_EQ(std::stod(xy[0]), padx);
      EXPECT_EQ(std::stod(xy[1]), top);
    }
    EXPECT_EQ(interp->call({canvas.path(), "itemcget", it->second, "-anchor"}), "nw");
    EXPECT_EQ(interp->call({canvas.path(), "itemcget", it->second, "-width"}), std::to_string(widest));
    EXPECT_EQ(interp->call({canvas.path(), "itemcget", it->second, "-height"}), "0");  // its own
    top += number(*interp, {"winfo", "reqheight", rows[i]}) + pady;
  }
  // With no index, lindex returns its list unchanged; passing the option through it splits the
  // region into words to compare one by one.
  const std::vector<std::string> region = interp->call_list({"lindex", canvas.cget("-scrollregion")});
  const std::vector<std::string> want = {"0", "0",
                                         std::to_string(rows.empty() ? 0 : widest + 2 * padx),
                                         std::to_string(top)};
  EXPECT_EQ(region, want);
  return top;
}

// Checks real screen positions, where expect_stacked checks the canvas items. Both sides are taken
// relative to the canvas: scrolled down by 50, a row at 26 must stand 24 pixels above the canvas's
// top edge.
int AppTest::expect_stacked_rows_drawn(const tk::Widget& canvas,
                                       const std::vector<std::string>& rows, int padx,
                                       int pady) const {
  settle();
  const int view_top = number(*interp, {canvas.path(), "canvasy", 0});
  const int view_height = number(*interp, {"winfo", "height", canvas.path()});
  const int canvas_x = number(*interp, {"winfo", "rootx", canvas.path()});
  const int canvas_y = number(*interp, {"winfo", "rooty", canvas.path()});
  const int widest = widest_request(*interp, rows);
  int top = 0, shown = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    top += pady;
    const int height = number(*interp, {"winfo", "reqheight", rows[i]});
    // Both comparisons are strict, so a row that only touches an edge of the view is out of it.
    // Scrolled to 50, a row at 26 of height 30 ends at 56 and counts as in view; one of height 24
    // does not.
    const bool in_view = top < view_top + view_height && top + height > view_top;
    // A row out of view may stay mapped (X clips it to the canvas), but wherever
    // it is mapped it stands in its place.
    const bool mapped = interp->call({"winfo", "ismapped", rows[i]}) == "1";
    if (in_view) {
      EXPECT_TRUE(mapped);
      ++shown;
    }
    if (mapped) {
      EXPECT_EQ(number(*interp, {"winfo", "rooty", rows[i]}) - canvas_y, top - view_top);
      EXPECT_EQ(number(*interp, {"winfo", "rootx", rows[i]}) - canvas_x, padx);
      EXPECT_EQ(number(*interp, {"winfo", "width", rows[i]}), widest);
      EXPECT_EQ(number(*interp, {"winfo", "height", rows[i]}), height);
    }
    top += height + pady;
  }
  return shown;
}

}  // namespace testing_support
