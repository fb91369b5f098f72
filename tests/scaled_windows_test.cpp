// Every window at the desktop's scale: each size in pixels the windows are built with (their
// sizes, minimum sizes, paddings, borders, strips, the lists' rows, the notices' corner, the
// dialogs' sizes) is its 96-dpi figure scaled, rounded half up, borders at least a pixel; at
// 96 dpi each is that figure itself. Every button and field carries a focus ring of the
// ring's colour, as thick as the scale makes a pixel, invisible while it has not the focus.
#include <algorithm>
#include <string>
#include <vector>

#include "support/app_fixture.hpp"
#include "toolkit/screen.hpp"

namespace {

using testing_support::AppTest;
namespace cells = testing_support::editor_row;

// Each test runs once for each dpi listed at the end of the file. The expected figures are the
// 96-dpi ones put through the same tk::Scale that the application is given, so these tests check
// that a window scales each size. How the scale itself rounds is not their subject.
class ScaledWindowsTest : public AppTest, public ::testing::WithParamInterface<int> {
 protected:
  // The base fixture comes first because the scale is adopted through its interpreter. The tests
  // call start_app only after this, so each window is built with the scale already in force.
  void SetUp() override {
    AppTest::SetUp();
    scale = tk::Scale(GetParam());
    tk::adopt_scale(*interp, scale);
  }

  // Tk answers in text, so n, pair and border turn the scaled figure into the text Tk would give.
  // At 120 dpi n(5) is "6", from 6.25.
  int px(int pixels) const { return scale.px(pixels); }
  std::string n(int pixels) const { return std::to_string(px(pixels)); }
  // Uneven padding, as Tk lists it: before, then after. At 120 dpi pair(0, 10) is "0 13", since
  // 12.5 rounds up.
  std::string pair(int before, int after) const { return n(before) + " " + n(after); }
  std::string border(int pixels) const { return std::to_string(scale.border(pixels)); }

  std::string parent(const std::string& path) const { return interp->call({"winfo", "parent", path}); }
  std::string cget(const std::string& path, const char* option) const {
    return interp->call({path, "cget", option});
  }
  // One option of "pack info" or "grid info".
  std::string placed(const std::string& path, const char* option) const {
    // The manager's name, pack or grid, is also the command that answers "info", so one helper
    // serves widgets placed either way.
    const std::vector<std::string> info =
        interp->call_list({interp->call({"winfo", "manager", path}), "info", path});
    // The answer is a flat list of option, value, option, value. Testing i + 1 against the size
    // keeps the read of the value inside the list, and an empty list ends the loop at once.
    for (size_t i = 0; i + 1 < info.size(); i += 2) {
      if (info[i] == option) return info[i + 1];
    }
    // An option that is not there gives a text equal to no expected size, so the comparison fails
    // and names the option instead of passing unnoticed.
    return "(no " + std::string(option) + ")";
  }

  // What each size is, against what it should be.
  struct Size {
    std::string what, is, should_be;
  };
  // EXPECT rather than ASSERT, so one run reports each wrong size in the list and not just the
  // first.
  void expect_sizes(const std::vector<Size>& sizes) const {
    for (const Size& s : sizes) EXPECT_EQ(s.is, s.should_be) << s.what << " at " << GetParam() << " dpi";
  }

  // Tk writes a geometry as width x height + x + y. Cutting at the first plus turns
  // "1400x800+10+20" into "1400x800".
  std::string geometry_size(const std::string& toplevel) const {
    const std::string g = interp->call({"wm", "geometry", toplevel});
    return g.substr(0, g.find('+'));
  }
  // The size a window of that size in 96-dpi pixels is given on this screen.
  std::string fitted(const std::string& toplevel, int width, int height) const {
    // At 192 dpi the main window asks for 2800 by 1600, which a screen may not hold. The expected
    // size therefore goes through the same fitting to the work area, and a smaller result is still
    // right.
    const tk::Placement p = tk::fit_within(tk::work_area(*interp, toplevel), px(width), px(height));
    return std::to_string(p.width) + "x" + std::to_string(p.height);
  }

  // Every button and entry under the window, with the background around it.
  void expect_focus_rings(const tk::Widget& window) const {
    // Counted so that a window in which no button or entry is found fails, rather than passing
    // because nothing was checked.
    size_t rings = 0;
    for (const std::string& p : descendants(window.path())) {
      const std::string kind = interp->call({"winfo", "class", p});
      // These are the classes of Tk's classic widgets; the themed ones have other class names and
      // are passed over.
      if (kind != "Button" && kind != "Entry") continue;
      ++rings;
      SCOPED_TRACE(p + " at " + std::to_string(GetParam()) + " dpi");
      EXPECT_EQ(cget(p, "-highlightthickness"), border(1));
      EXPECT_EQ(cget(p, "-highlightcolor"), "#ffd700");
      // Unfocused, the ring is drawn in the colour it stands on: not seen.
      EXPECT_EQ(cget(p, "-highlightbackground"), cget(parent(p), "-bg"));
    }
    EXPECT_GT(rings, 0u) << window.path();
  }
};

TEST_P(ScaledWindowsTest, TheMainWindowsSizesAreScaled) {
  // At 07:35 the second bell of the default schedule is current and the third is next, which is
  // why rows 1 and 2 are looked at after START.
  time.set(7, 35, 0, 200000);
  start_app();
  settle();
  // The frames are not members of the application, so they are reached by climbing from widgets
  // that are. A frame put in between would shift each path found above it.
  const std::string header = parent(app->title_label.path());
  const std::string clock_card = parent(app->clock_label.path());
  const std::string left = parent(clock_card);
  const std::string main_area = parent(left);
  const std::string row = app->bell_frames.at(0).path();
  const std::vector<std::string> parts = interp->call_list({"winfo", "children", row});
  // ASSERT, because the parts are indexed without a bounds check below.
  ASSERT_EQ(parts.size(), 3u);  // the strip, the texts, the speaker
  expect_sizes({
      {"main window", geometry_size("."), fitted(".", 1400, 800)},
      {"header height", cget(header, "-height"), n(80)},
      {"header padx", placed(header, "-padx"), n(10)},
      {"main area pady", placed(main_area, "-pady"), n(5)},
      {"left column's minimum", interp->call({"grid", "columnconfigure", main_area, 0, "-minsize"}),
       n(380)},
      {"left panel padx", placed(left, "-padx"), pair(0, 10)},
      {"clock card border", cget(clock_card, "-bd"), border(2)},
      {"clock card padx", placed(clock_card, "-padx"), n(15)},
      {"status wraplength", cget(app->status_label.path(), "-wraplength"), n(300)},
      {"next bell wraplength", cget(app->next_bell_label.path(), "-wraplength"), n(300)},
      {"START border", cget(app->start_btn.path(), "-bd"), border(3)},
      {"settings button border", cget(app->settings_btn.path(), "-bd"), border(2)},
      {"row border", cget(row, "-bd"), border(2)},
      {"type strip", cget(parts[0], "-width"), n(5)},
      {"row texts padx", placed(parts[1], "-padx"), n(15)},
      {"row texts pady", placed(parts[1], "-pady"), n(10)},
      {"speaker border", cget(parts[2], "-bd"), border(2)},
      {"speaker padx", placed(parts[2], "-padx"), n(5)},
  });
  std::vector<std::string> rows;
  for (const tk::Widget& r : app->bell_frames) rows.push_back(r.path());
  expect_stacked(app->bell_canvas, rows, px(10), px(5));
  expect_focus_rings(app->root);

  // The highlights' borders, and the speaker's unseen ring in the row's colour.
  press(app->start_btn);
  // Half a second lets one highlight cycle run; the marks are set by the cycle.
  time.advance_ms(500);
  const std::string current = app->bell_frames.at(1).path(), next = app->bell_frames.at(2).path();
  const std::string current_speaker = interp->call_list({"winfo", "children", current}).at(2);
  // The borders 2, 3 and 4 become 3, 4 and 5 at 120 dpi (2.5, 3.75 and 5), so plain, next and
  // current rows still differ.
  expect_sizes({{"current row border", cget(current, "-bd"), border(4)},
                {"next row border", cget(next, "-bd"), border(3)},
                {"current speaker's ring, unfocused", cget(current_speaker, "-highlightbackground"),
                 "#ff6b6b"}});
  // No time is advanced after STOP: the press itself has to return the row and its speaker's ring
  // to plain.
  press(app->stop_btn);
  expect_sizes({{"row border after STOP", cget(current, "-bd"), border(2)},
                {"speaker's ring after STOP", cget(current_speaker, "-highlightbackground"),
                 "#4d4d6c"}});
}

TEST_P(ScaledWindowsTest, TheSettingsWindowsSizesAreScaled) {
  start_app();
  // Called directly, since open_settings goes by way of the password dialog.
  app->show_settings_window();
  settle();
  const tk::Widget window(*interp, interp->call({"winfo", "toplevel", app->school_name_entry.path()}));
  const std::string name_bar = parent(app->school_name_entry.path());
  std::vector<std::string> frames;
  for (const std::string& c : window.children()) frames.push_back(c);
  // The order of the children decides which frame is which below, so a frame added to this window
  // means new indices here.
  ASSERT_EQ(frames.size(), 4u);  // header, name bar, list, button bar
  const std::string header = frames[0], container = frames[2], bar = frames[3];
  const std::string heading = interp->call_list({"winfo", "children", header}).at(0);
  const std::string row = app->bell_settings_frame.children().at(0);
  const std::string bar_button = interp->call_list({"winfo", "children", bar}).at(0);
  expect_sizes({
      {"settings window", geometry_size(window.path()), fitted(window.path(), 1100, 700)},
      {"header height", cget(header, "-height"), n(70)},
      {"header padx", placed(header, "-padx"), n(15)},
      {"heading pady", placed(heading, "-pady"), n(20)},
      {"name bar border", cget(name_bar, "-bd"), border(2)},
      {"name bar pady", placed(name_bar, "-pady"), n(10)},
      {"name entry padx", placed(app->school_name_entry.path(), "-padx"), n(10)},
      {"name entry pady", placed(app->school_name_entry.path(), "-pady"), n(15)},
      {"list border", cget(container, "-bd"), border(2)},
      {"button bar height", cget(bar, "-height"), n(70)},
      {"bar button padx", placed(bar_button, "-padx"), n(5)},
      {"row border", cget(row, "-bd"), border(3)},
      {"number padx", placed(cell(0, cells::kNumber).path(), "-padx"), n(8)},
      {"name padx", placed(cell(0, cells::kName).path(), "-padx"), n(5)},
      {"name pady", placed(cell(0, cells::kName).path(), "-pady"), n(5)},
      {"audio pady", placed(cell(0, cells::kAudio).path(), "-pady"), n(5)},
      {"Upload padx", placed(cell(0, cells::kUpload).path(), "-padx"), n(2)},
      {"Save pady", placed(cell(0, cells::kSave).path(), "-pady"), n(2)},
      {"Delete padx", placed(cell(0, cells::kDelete).path(), "-padx"), n(5)},
  });
  // Rows here stand 8 pixels in from the sides and 6 apart from above and below, unlike the main
  // list's 10 and 5. At 120 dpi that is 10 and 8, from 7.5.
  expect_stacked(app->bell_settings_frame, app->bell_settings_frame.children(), px(8), px(6));
  expect_focus_rings(window);
}

TEST_P(ScaledWindowsTest, TheDialogsAndNoticesSizesAreScaled) {
  start_app();
  app->open_settings();  // no password is set: the dialog says so and opens nothing
  settle();
  ASSERT_TRUE(app->password_dialog.exists());
  const std::string dialog = app->password_dialog.path();
  const std::vector<std::string> parts = interp->call_list({"winfo", "children", dialog});
  ASSERT_EQ(parts.size(), 3u);  // heading, field, buttons
  // The buttons sit one frame deeper than the dialog's third part, hence the two steps down to the
  // first of them.
  const std::string button = interp->call_list({"winfo", "children",
                                                interp->call_list({"winfo", "children", parts[2]}).at(0)})
                                 .at(0);
  const std::string minsize = interp->call({"wm", "minsize", dialog});
  // Just the width, the part before the x, is held to an exact figure; for the height the test
  // checks only the minimum.
  const std::string size = geometry_size(dialog);
  expect_sizes({
      {"password dialog's minimum", minsize, n(450) + " " + n(250)},
      {"password dialog's width", size.substr(0, size.find('x')), n(450)},
      {"heading padx", placed(parts[0], "-padx"), n(30)},
      {"heading pady", placed(parts[0], "-pady"), pair(30, 10)},
      {"field frame pady", placed(parts[1], "-pady"), n(15)},
      {"field ipady", placed(app->password_entry.path(), "-ipady"), n(8)},
      {"buttons pady", placed(parts[2], "-pady"), pair(10, 30)},
      {"button padx", placed(button, "-padx"), n(5)},
      {"notice wraplength", cget(app->password_notice.path(), "-wraplength"), n(390)},
  });
  expect_focus_rings(app->password_dialog);
  app->password_dialog.destroy();

  app->show_temp_message("Testing: alert.mp3\n(Auto-stops in 10 seconds)");
  app->show_notification("School name updated!", "#00d98e");
  settle();
  // The two windows are found by title, as the calls that open them hand nothing back here. If one
  // is missing, at(0) throws and the test fails.
  const tk::Widget popup = toplevels_titled("Playing Audio").at(0);
  const tk::Widget note = toplevels_titled("Notification").at(0);
  const std::string text = popup.children().at(0), label = note.children().at(0);
  const int screen = std::stoi(interp->call({"winfo", "screenwidth", "."}));
  // The notice is as wide as its text needs, which no scaled figure gives, so its requested width
  // is asked for. With a 1280-pixel screen, a 300-pixel notice and 120 dpi, the left edge is 1280
  // - 300 - 25 = 955.
  const int width = std::stoi(interp->call({"winfo", "reqwidth", note.path()}));
  expect_sizes({
      {"popup", geometry_size(popup.path()), n(350) + "x" + n(150)},
      {"popup text padx", cget(text, "-padx"), n(30)},
      {"popup text pady", cget(text, "-pady"), n(20)},
      {"Stop Now pady", placed(popup.children().at(1), "-pady"), pair(0, 20)},
      {"notice padx", cget(label, "-padx"), n(25)},
      {"notice pady", cget(label, "-pady"), n(15)},
      {"notice place", interp->call({"wm", "geometry", note.path()}).substr(
                           interp->call({"wm", "geometry", note.path()}).find('+')),
       "+" + std::to_string(screen - width - px(20)) + "+" + n(20)},
  });
  expect_focus_rings(popup);
}

// These are 100, 125, 150 and 200 %. The first shows the figures as written; 125 and 150 % bring
// the fractions where rounding matters.
INSTANTIATE_TEST_SUITE_P(Dpi, ScaledWindowsTest, ::testing::Values(96, 120, 144, 192),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // and each must be unique: 120 gives "at_120_dpi".
                           return "at_" + std::to_string(info.param) + "_dpi";
                         });

}  // namespace
