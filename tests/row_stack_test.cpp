// The rows of a scrolling list, each its own canvas item: stacked as pack would
// stack them, and laid out again when a row asks for another size.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/interp.hpp"
#include "toolkit/row_stack.hpp"
#include "toolkit/widget.hpp"

namespace {

class RowStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    canvas = tk::Widget::create(interp, "canvas", ".", {"-width", 300, "-height", 400});
    canvas.pack();
    stack = tk::RowStack(interp, canvas, 4, 3);
  }

  tk::Widget row(int width, int height) {
    return tk::Widget::create(interp, "frame", canvas.path(), {"-width", width, "-height", height});
  }

  // Each row's item's top edge, by row.
  std::vector<int> tops(const std::vector<tk::Widget>& rows) {
    interp.update();
    std::vector<int> out;
    for (const tk::Widget& r : rows) {
      for (const std::string& item : interp.call_list({canvas.path(), "find", "all"})) {
        if (interp.call({canvas.path(), "itemcget", item, "-window"}) == r.path()) {
          out.push_back(std::stoi(interp.call_list({canvas.path(), "coords", item}).at(1)));
        }
      }
    }
    return out;
  }
  std::vector<std::string> region() {
    return interp.call_list({"lindex", canvas.cget("-scrollregion")});
  }

  tk::Interp interp;
  tk::Widget canvas;
  tk::RowStack stack;
};

TEST_F(RowStackTest, RowsFollowTheirRequests) {
  std::vector<tk::Widget> rows = {row(50, 10), row(80, 20), row(60, 30)};
  stack.place({rows[0].path(), rows[1].path(), rows[2].path()});
  EXPECT_EQ(tops(rows), (std::vector<int>{3, 19, 45}));
  EXPECT_EQ(region(), (std::vector<std::string>{"0", "0", "88", "78"}));
  EXPECT_EQ(interp.call({"winfo", "width", rows[0].path()}), "80") << "as wide as the widest";

  // A row that asks for more pushes the rows below it down, and widens them all.
  rows[0].configure({"-height", 15, "-width", 100});
  EXPECT_EQ(tops(rows), (std::vector<int>{3, 24, 50}));
  EXPECT_EQ(region(), (std::vector<std::string>{"0", "0", "108", "83"}));
  EXPECT_EQ(interp.call({"winfo", "width", rows[2].path()}), "100");

  // A row destroyed on its own keeps its place; the others still follow their requests.
  rows[1].destroy();
  rows[0].configure({"-height", 5});
  rows.erase(rows.begin() + 1);
  EXPECT_EQ(tops(rows), (std::vector<int>{3, 40}));
  EXPECT_TRUE(interp.background_errors().empty());

  // Cleared and filled again.
  stack.clear();
  EXPECT_TRUE(interp.call_list({canvas.path(), "find", "all"}).empty());
  EXPECT_TRUE(canvas.children().empty());
  std::vector<tk::Widget> again = {row(10, 10)};
  stack.place({again[0].path()});
  EXPECT_EQ(tops(again), (std::vector<int>{3}));
  EXPECT_EQ(region(), (std::vector<std::string>{"0", "0", "18", "16"}));
}

// A row that cannot be placed (no such window; a top-level window, which no canvas can
// hold) fails the call and leaves the list as it was, ready for the next.
TEST_F(RowStackTest, RowThatCannotBePlacedLeavesTheListAsItWas) {
  std::vector<tk::Widget> rows = {row(50, 10)};
  stack.place({rows[0].path()});
  tk::Widget top = tk::Widget::create(interp, "toplevel", ".");
  const std::string bad_rows[] = {canvas.path() + ".none", top.path()};
  for (const std::string& bad : bad_rows) {
    tk::Widget before = row(70, 40);
    EXPECT_THROW(stack.place({before.path(), bad, row(90, 5).path()}), tk::TclError) << bad;
    EXPECT_EQ(interp.call_list({canvas.path(), "find", "all"}).size(), 1u) << bad;
    EXPECT_EQ(region(), (std::vector<std::string>{"0", "0", "58", "16"})) << bad;
  }
  rows.push_back(row(80, 20));
  stack.place({rows[1].path()});
  EXPECT_EQ(tops(rows), (std::vector<int>{3, 19}));
  EXPECT_EQ(region(), (std::vector<std::string>{"0", "0", "88", "42"}));
  rows[0].configure({"-height", 15});
  EXPECT_EQ(tops(rows), (std::vector<int>{3, 24}));
  EXPECT_EQ(region(), (std::vector<std::string>{"0", "0", "88", "47"}));
  EXPECT_TRUE(interp.background_errors().empty());
}

// The mouse wheel and the page keys, as X11 delivers them, over and around a list of
// rows in a 300x400 view.
class RowStackScrollTest : public RowStackTest {
 protected:
  void SetUp() override {
    RowStackTest::SetUp();
    // As the application's lists are: no focus ring, so the view is the canvas's size.
    canvas.configure({"-highlightthickness", 0});
    scrollbar = tk::Widget::create(interp, "ttk::scrollbar", ".",
                                   {"-orient", "vertical", "-command",
                                    tk::Word::list({canvas.path(), "yview"})});
    canvas.configure({"-yscrollcommand", tk::Word::list({scrollbar.path(), "set"})});
    scrollbar.pack({"-side", "right", "-fill", "y"});
    outside = tk::Widget::create(interp, "entry", ".");
    outside.pack();
    stack.scroll_with_wheel_and_page_keys(".", scrollbar.path());
  }

  // rows rows of the given size, each holding an entry; returns the entries.
  std::vector<tk::Widget> fill(int rows, int width, int height) {
    std::vector<std::string> paths;
    std::vector<tk::Widget> entries;
    for (int i = 0; i < rows; ++i) {
      tk::Widget r = row(width, height);
      tk::Widget e = tk::Widget::create(interp, "entry", r.path(), {"-width", 4});
      interp.call({"place", e.path(), "-x", 2, "-y", 2});
      paths.push_back(r.path());
      entries.push_back(e);
    }
    stack.place(paths);
    interp.call({"wm", "geometry", ".", "+0+0"});
    interp.update();
    return entries;
  }

  // A press and release of an X11 button (4, 5) over the widget, Shift held when asked.
  void wheel(const tk::Widget& over, int button, bool shift = false) {
    const std::string mod = shift ? "Shift-" : "";
    interp.call({"event", "generate", over.path(), "<" + mod + "ButtonPress-" + std::to_string(button) + ">",
                 "-x", 3, "-y", 3});
    interp.call({"event", "generate", over.path(), "<" + mod + "ButtonRelease-" + std::to_string(button) + ">",
                 "-x", 3, "-y", 3});
    interp.update();
  }

  void key(const tk::Widget& focus, const char* name) {
    interp.call({"focus", "-force", focus.path()});
    interp.update();
    interp.call({"event", "generate", focus.path(), std::string("<KeyPress-") + name + ">"});
    interp.update();
  }

  // How far the view's top and left are into the list, in pixels.
  int top() { return shown("yview", 3); }
  int left() { return shown("xview", 2); }
  int shown(const char* view, size_t far_edge) {
    const double first = std::stod(interp.call_list({canvas.path(), view}).at(0));
    return static_cast<int>(std::lround(first * std::stod(region().at(far_edge))));
  }

  tk::Widget scrollbar, outside;
};

// One notch moves as far as GTK's lists move (the view's height to the power 2/3: 54 of
// 400 pixels) wherever the pointer is over the list, and never past either end.
TEST_F(RowStackScrollTest, WheelOverTheListMovesItANotchAtATimeBetweenItsEnds) {
  std::vector<tk::Widget> entries = fill(40, 200, 30);  // 40 rows of 36 with their padding
  const int notch = 54, bottom = 40 * 36 - 400;
  struct Step {
    const char* what;
    std::function<tk::Widget()> over;
    int button;
    int top;  // where the view's top is after it
  } steps[] = {
      {"down over a row's field", [&] { return entries[0]; }, 5, notch},
      {"down over the canvas", [&] { return canvas; }, 5, 2 * notch},
      {"down over the scrollbar, once", [&] { return scrollbar; }, 5, 3 * notch},
      {"up over a row", [&] { return entries[5]; }, 4, 2 * notch},
      {"over another widget of the window", [&] { return outside; }, 5, 2 * notch},
      {"up", [&] { return canvas; }, 4, notch},
      {"up", [&] { return canvas; }, 4, 0},
      {"up at the top", [&] { return canvas; }, 4, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    wheel(step.over(), step.button);
    EXPECT_EQ(top(), step.top);
  }
  for (int i = 0; i < 30; ++i) wheel(canvas, 5);
  EXPECT_EQ(top(), bottom) << "at the end, and no further";
  wheel(scrollbar, 4);
  EXPECT_EQ(top(), bottom - notch);
  EXPECT_TRUE(interp.background_errors().empty());
}

TEST_F(RowStackScrollTest, NothingMovesWhileTheWholeListIsInView) {
  std::vector<tk::Widget> entries = fill(5, 100, 30);
  for (const tk::Widget& over : {entries[2], canvas, scrollbar}) {
    for (int button : {5, 4}) {
      for (bool shift : {false, true}) {
        wheel(over, button, shift);
        EXPECT_EQ(top(), 0) << over.path();
        EXPECT_EQ(left(), 0) << over.path();
      }
    }
  }
  key(entries[0], "Next");
  EXPECT_EQ(top(), 0);
  EXPECT_TRUE(interp.background_errors().empty());
}

// With Shift the wheel moves the list sideways, and only where its rows are wider than the
// view (300 pixels: 300 to the power 2/3 is 45).
TEST_F(RowStackScrollTest, ShiftedWheelMovesSidewaysWhereTheRowsAreWider) {
  std::vector<tk::Widget> entries = fill(3, 500, 30);  // 508 wide with the padding
  wheel(entries[1], 5, true);
  EXPECT_EQ(left(), 45);
  EXPECT_EQ(top(), 0);
  for (int i = 0; i < 10; ++i) wheel(entries[1], 5, true);
  EXPECT_EQ(left(), 508 - 300);
  wheel(canvas, 4, true);
  EXPECT_EQ(left(), 508 - 300 - 45);
  wheel(canvas, 5);
  EXPECT_EQ(top(), 0) << "all is in view from top to bottom";
}

// Page Down and Page Up move nine tenths of the view (360 pixels) in the list that has the
// focus, or in the window's only list when the focus is elsewhere in the window.
TEST_F(RowStackScrollTest, PageKeysScrollTheListThatHasTheFocus) {
  std::vector<tk::Widget> entries = fill(40, 200, 30);
  key(entries[0], "Next");
  EXPECT_EQ(top(), 360);
  key(outside, "Next");
  EXPECT_EQ(top(), 720) << "the window's only list";
  key(outside, "Next");
  EXPECT_EQ(top(), 1040) << "at the end";
  key(outside, "Prior");
  EXPECT_EQ(top(), 680);

  // With a second list in the window, a key outside both moves neither.
  tk::Widget other_canvas = tk::Widget::create(interp, "canvas", ".",
                                               {"-width", 100, "-height", 100, "-highlightthickness", 0});
  other_canvas.pack();
  tk::RowStack other(interp, other_canvas, 0, 0);
  std::vector<std::string> paths;
  std::vector<tk::Widget> other_rows;
  for (int i = 0; i < 10; ++i) {
    other_rows.push_back(tk::Widget::create(interp, "frame", other_canvas.path(), {"-width", 50, "-height", 50}));
    paths.push_back(other_rows.back().path());
  }
  other.place(paths);
  other.scroll_with_wheel_and_page_keys(".", "");
  interp.update();
  key(outside, "Next");
  EXPECT_EQ(top(), 680);
  EXPECT_EQ(std::stod(interp.call_list({other_canvas.path(), "yview"}).at(0)), 0);
  key(entries[20], "Prior");  // a row in view
  EXPECT_EQ(top(), 320) << "the focus is in the first list";
  EXPECT_TRUE(interp.background_errors().empty());
}

// A type choice in a row does not turn its value under the wheel: the list scrolls. Outside
// a list the choice keeps Tk's own wheel.
TEST_F(RowStackScrollTest, TypeChoiceInARowLeavesItsValueAndTheListScrolls) {
  fill(40, 200, 30);
  const tk::Words values{"alert", "worship", "song"};
  tk::Widget in_row = tk::Widget::create(interp, "ttk::combobox", canvas.children().at(0),
                                         {"-values", tk::Word::list(values), "-state", "readonly"});
  interp.call({"place", in_row.path(), "-x", 60, "-y", 2});
  in_row.call("set", {"worship"});
  tk::Widget alone = tk::Widget::create(interp, "ttk::combobox", ".",
                                        {"-values", tk::Word::list(values), "-state", "readonly"});
  alone.pack();
  alone.call("set", {"worship"});
  interp.update();
  wheel(in_row, 5);
  EXPECT_EQ(in_row.call("get"), "worship");
  EXPECT_EQ(top(), 54);
  wheel(alone, 5);
  EXPECT_EQ(alone.call("get"), "song");
  EXPECT_EQ(top(), 54);
  EXPECT_TRUE(interp.background_errors().empty());
}

}  // namespace
