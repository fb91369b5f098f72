// The work area as a window manager publishes it on the root window, believed only
// while that manager runs, and the size a window takes within it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/interp.hpp"
#include "toolkit/screen.hpp"
#include "toolkit/window_place.hpp"
#include "toolkit/widget.hpp"
// After GoogleTest: Xlib defines None and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <tk.h>

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tk_Window main = Tk_MainWindow(interp.raw());
    display = Tk_Display(main);
    root = RootWindow(display, Tk_ScreenNumber(main));
    width = std::stoi(interp.call({"winfo", "screenwidth", "."}));
    height = std::stoi(interp.call({"winfo", "screenheight", "."}));
  }
  void TearDown() override {
    for (const char* name : {"_NET_WORKAREA", "_NET_SUPPORTING_WM_CHECK", "_NET_CURRENT_DESKTOP"}) {
      XDeleteProperty(display, root, XInternAtom(display, name, False));
    }
    if (check_window != 0) XDestroyWindow(display, check_window);
    XSync(display, False);
  }

  void set(Window w, const char* name, Atom type, const std::vector<long>& values) {
    XChangeProperty(display, w, XInternAtom(display, name, False), type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
    XSync(display, False);
  }

  // A window manager's check window, named on the root and on itself.
  void manager_runs() {
    check_window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    set(check_window, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check_window)});
    set(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check_window)});
  }

  tk::Interp interp;
  Display* display = nullptr;
  Window root = 0, check_window = 0;
  int width = 0, height = 0;
};

TEST_F(ScreenTest, WorkAreaIsTheScreenWithoutARunningWindowManager) {
  const tk::Rect screen{0, 0, width, height};
  EXPECT_FALSE(tk::window_manager_running(interp, "."));
  EXPECT_EQ(tk::work_area(interp, "."), screen);
  // What a manager that has ended left behind: its check window is gone.
  set(root, "_NET_WORKAREA", XA_CARDINAL, {0, 40, 600, 400});
  set(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {0x7fffff});
  EXPECT_FALSE(tk::window_manager_running(interp, "."));
  EXPECT_EQ(tk::work_area(interp, "."), screen);
}

TEST_F(ScreenTest, WorkAreaOfTheRunningManagerForTheCurrentDesktopClippedToTheScreen) {
  manager_runs();
  EXPECT_TRUE(tk::window_manager_running(interp, "."));
  EXPECT_EQ(tk::work_area(interp, "."), tk::Rect({0, 0, width, height})) << "no work area set";
  set(root, "_NET_WORKAREA", XA_CARDINAL, {0, 32, width, height - 32, 10, 0, 500, 300});
  EXPECT_EQ(tk::work_area(interp, "."), tk::Rect({0, 32, width, height - 32}));
  set(root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, {1});
  EXPECT_EQ(tk::work_area(interp, "."), tk::Rect({10, 0, 500, 300}));
  set(root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, {7});  // no area of its own: the first
  EXPECT_EQ(tk::work_area(interp, "."), tk::Rect({0, 32, width, height - 32}));
  // Figures past the screen, up to X11's 32,767 pixels and beyond, stay on the screen.
  set(root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, {0});
  set(root, "_NET_WORKAREA", XA_CARDINAL, {-50, 20, 40000, 40000});
  EXPECT_EQ(tk::work_area(interp, "."), tk::Rect({0, 20, width, height - 20}));
  set(root, "_NET_WORKAREA", XA_CARDINAL, {width + 10, 0, 100, 100});  // wholly off it
  EXPECT_EQ(tk::work_area(interp, "."), tk::Rect({0, 0, width, height}));
}

TEST(FitWithinTest, OwnSizeWhereThereIsRoomElseTheAreaAtItsCorner) {
  const tk::Rect hd{0, 0, 1920, 1080}, small{0, 0, 1280, 720}, panel{0, 32, 1280, 688};
  struct Case {
    tk::Rect area;
    int width, height, frame_w, frame_h;
    std::string geometry;
  } cases[] = {
      {hd, 1400, 800, 0, 0, "1400x800"},
      {hd, 1400, 800, 2, 25, "1400x800"},
      {small, 1400, 800, 0, 0, "1280x720+0+0"},
      {small, 1100, 700, 0, 0, "1100x700"},
      {small, 1100, 700, 2, 25, "1100x695+0+0"},  // the frame's title bar needs the room
      {panel, 1100, 700, 0, 0, "1100x688+0+32"},
      {panel, 1400, 800, 2, 25, "1278x663+0+32"},
      {small, 1280, 720, 0, 0, "1280x720"},        // exactly the screen
      {small, 40000, 40000, 0, 0, "1280x720+0+0"}, // never past the area, nor X11's limit
      {tk::Rect{0, 0, 10, 10}, 100, 100, 20, 20, "1x1+0+0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.geometry);
    EXPECT_EQ(tk::fit_within(c.area, c.width, c.height, c.frame_w, c.frame_h).geometry(),
              c.geometry);
  }
}

// A window placed in the middle goes in the middle of the work area, off the desktop's
// panels, and one larger than the area takes the area at its corner.
TEST_F(ScreenTest, CentredWindowsGoInTheMiddleOfTheWorkArea) {
  manager_runs();
  set(root, "_NET_WORKAREA", XA_CARDINAL, {0, 40, width, height - 40});
  struct Case {
    int width, height;
    std::string geometry;
  } cases[] = {
      {350, 150, "350x150+" + std::to_string(width / 2 - 175) + "+" +
                     std::to_string(40 + (height - 40) / 2 - 75)},
      {width + 100, height, std::to_string(width) + "x" + std::to_string(height - 40) + "+0+40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.geometry);
    const tk::Widget popup = tk::Widget::create(interp, "toplevel", ".");
    tk::Widget::create(interp, "label", popup.path(), {"-text", "inside"}).pack();
    tk::place_window(interp, popup.path(), c.width, c.height, tk::Place::centred);
    interp.update();
    EXPECT_EQ(interp.call({"wm", "geometry", popup.path()}), c.geometry);
    popup.destroy();
  }
  EXPECT_TRUE(interp.background_errors().empty());
}

}  // namespace
