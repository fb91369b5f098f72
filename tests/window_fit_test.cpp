// Both windows on the screen the test runs on: the size they ask for where the
// screen has room, else the screen, with every control whole and inside it.
// ctest runs these on a 1920x1080 screen and again on a 1280x720 one.
#include <algorithm>
#include <string>
#include <vector>

#include "support/app_fixture.hpp"

namespace {

using testing_support::AppTest;

struct Box {
  int x, y, width, height;
  bool holds(const Box& b) const {
    return b.x >= x && b.y >= y && b.x + b.width <= x + width && b.y + b.height <= y + height;
  }
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << b.width << "x" << b.height << "+" << b.x << "+" << b.y;
}

class WindowFitTest : public AppTest {
 protected:
  int number(const tk::Words& words) const { return std::stoi(interp->call(words)); }

  Box box(const std::string& path) const {
    return Box{number({"winfo", "rootx", path}), number({"winfo", "rooty", path}),
               number({"winfo", "width", path}), number({"winfo", "height", path})};
  }

  Box screen() const {
    return Box{0, 0, number({"winfo", "screenwidth", "."}), number({"winfo", "screenheight", "."})};
  }

  // What a label or button draws around its text: border, focus ring and padding
  // (the larger of the horizontal and vertical padding, for brevity).
  int pad_around(const std::string& path) const {
    return number({path, "cget", "-borderwidth"}) + number({path, "cget", "-highlightthickness"}) +
           std::min(number({path, "cget", "-padx"}), number({path, "cget", "-pady"}));
  }

  // Waits until the window is mapped at the size it was given.
  void settle_at(const std::string& window, int width, int height) const {
    EXPECT_TRUE(settle_until([&] {
      return interp->call({"winfo", "ismapped", window}) == "1" &&
             number({"winfo", "width", window}) == width &&
             number({"winfo", "height", window}) == height;
    })) << window << " is " << box(window) << ", not " << width << "x" << height;
  }

  // Every button, label, entry, list and scrollbar of the window is shown whole (at
  // least the size it asks for) and inside the window and the screen; the rows of a
  // list are no wider than the list, whose view is large enough to show a row.
  void expect_all_shown(const std::string& window) const {
    const Box outer = box(window);
    EXPECT_TRUE(screen().holds(outer)) << window << " " << outer;
    std::vector<std::string> canvases;
    std::vector<std::string> pending = {window};
    while (!pending.empty()) {
      std::string path = pending.back();
      pending.pop_back();
      const std::string kind = interp->call({"winfo", "class", path});
      if (kind == "Toplevel" && path != window) continue;  // other windows
      if (kind == "Canvas") {
        canvases.push_back(path);
      } else {
        for (const std::string& c : interp->call_list({"winfo", "children", path})) pending.push_back(c);
      }
      const bool control = kind == "Button" || kind == "Label" || kind == "Entry" ||
                           kind == "TScrollbar" || kind == "TCombobox";
      if (!control) continue;
      SCOPED_TRACE(path + " (" + kind + ")");
      EXPECT_EQ(interp->call({"winfo", "viewable", path}), "1");
      // Whole: as large as it asks, less any padding of its own around its text (a
      // label in a frame of fixed height may lose some of that, never its text).
      const Box b = box(path);
      const int inner = kind == "Button" || kind == "Label" ? pad_around(path) : 0;
      EXPECT_GE(b.width, number({"winfo", "reqwidth", path}) - 2 * inner) << b;
      EXPECT_GE(b.height, number({"winfo", "reqheight", path}) - 2 * inner) << b;
      EXPECT_TRUE(outer.holds(b)) << b << " outside " << outer;
    }
    for (const std::string& canvas : canvases) {
      SCOPED_TRACE(canvas);
      EXPECT_EQ(interp->call({"winfo", "viewable", canvas}), "1");
      const Box view = box(canvas);
      EXPECT_TRUE(outer.holds(view)) << view << " outside " << outer;
      for (const std::string& row : interp->call_list({"winfo", "children", canvas})) {
        EXPECT_LE(number({"winfo", "reqwidth", row}) + 20, view.width) << row;
        EXPECT_GE(view.height, number({"winfo", "reqheight", row})) << row;
      }
    }
  }

  // The list's last row comes into view when the list is scrolled to its end.
  void expect_scrolls_to_last(const tk::Widget& canvas, const std::string& last_row) const {
    interp->call({canvas.path(), "yview", "moveto", "1.0"});
    EXPECT_TRUE(settle_until([&] {
      if (interp->call({"winfo", "ismapped", last_row}) != "1") return false;
      const Box view = box(canvas.path()), row = box(last_row);
      return row.y >= view.y && row.y + row.height <= view.y + view.height;
    })) << "the last row " << box(last_row) << " is not in the list's view " << box(canvas.path());
    interp->call({canvas.path(), "yview", "moveto", "0.0"});
  }
};

TEST_F(WindowFitTest, MainWindowKeepsItsSizeWhereTheScreenHasRoomAndElseTakesTheScreen) {
  start_app();
  const Box s = screen();
  settle_at(".", std::min(1400, s.width), std::min(800, s.height));
  expect_all_shown(".");
  std::vector<std::string> rows = app->bell_list_frame.children();
  ASSERT_EQ(rows.size(), 17u);
  expect_scrolls_to_last(app->bell_list_frame, rows.back());
}

TEST_F(WindowFitTest, SettingsWindowKeepsItsSizeWhereTheScreenHasRoomAndElseTakesTheScreen) {
  start_app();
  app->show_settings_window();
  std::vector<tk::Widget> windows = toplevels_titled("Settings");
  ASSERT_EQ(windows.size(), 1u);
  const Box s = screen();
  settle_at(windows[0].path(), std::min(1100, s.width), std::min(700, s.height));
  expect_all_shown(windows[0].path());
  std::vector<std::string> rows = app->bell_settings_frame.children();
  ASSERT_EQ(rows.size(), 17u);
  expect_scrolls_to_last(app->bell_settings_frame, rows.back());
}

}  // namespace
