// Notices: borderless topmost windows in the screen's top-right corner that close themselves after 2 s.
#include <optional>
#include <string>
#include <vector>

#include "support/app_fixture.hpp"

namespace {

using testing_support::AppTest;

// Checks the notices by their effect on the Tk widget tree. Each test gets a notice from show(),
// which finds the new window by comparing the open "Notification" windows before and after the
// call, then reads its class, options and geometry back through Tcl. Closing is driven by the
// fixture's clock, which the tests advance by exact amounts, so the two-second limit can be
// checked to the millisecond.
class NotificationTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    start_app();
    settle();
  }

  std::vector<tk::Widget> notices() const { return toplevels_titled("Notification"); }

  // The single label a notice holds.
  tk::Widget label_of(const tk::Widget& notice) const {
    std::vector<std::string> children = notice.children();
    // A wrong count is recorded without stopping the test; with no child at all the returned
    // widget has an empty path, which callers must check before using it.
    EXPECT_EQ(children.size(), 1u) << notice.path();
    return tk::Widget(*interp, children.empty() ? std::string() : children.front());
  }

  int winfo(const char* what, const tk::Widget& w) const {
    return std::stoi(interp->call({"winfo", what, w.path()}));
  }

  // Shows one notice and returns it; it must be the only new "Notification" window.
  tk::Widget show(const std::string& message, const std::optional<std::string>& color) {
    // Notices from earlier calls may still be open under the same title, so the new one is told
    // apart by its widget path, not by title or position.
    std::vector<tk::Widget> before = notices();
    if (color) {
      app->show_notification(message, *color);
    } else {
      // With no colour given the argument is left out, so the app's own default colour is what
      // gets tested.
      app->show_notification(message);
    }
    std::vector<tk::Widget> after = notices();
    EXPECT_EQ(after.size(), before.size() + 1);
    for (const tk::Widget& w : after) {
      bool old = false;
      for (const tk::Widget& b : before) old = old || b.path() == w.path();
      if (!old) return w;
    }
    ADD_FAILURE() << "no new notice for " << message;
    // An invalid widget tells the caller that nothing was found; the first test stops on it
    // through valid().
    return tk::Widget();
  }
};

TEST_F(NotificationTest, IsABorderlessTopmostWindowWithATickedLabelInItsColour) {
  // The last message is full of characters special to Tcl: brackets, a dollar sign, an unmatched
  // brace, a backslash and a percent sign. It must reach the label literally, neither evaluated
  // nor substituted.
  struct Case {
    std::string message;
    std::optional<std::string> color;
    std::string expected_bg;
  } cases[] = {
      {"School name updated!", std::string("#00d98e"), "#00d98e"},
      {"All changes saved successfully!", std::nullopt, "#3498db"},
      {"'Caf\xC3\xA9 \xF0\x9F\x94\x94' updated successfully!", std::string("#ff6b6b"), "#ff6b6b"},
      {"[exec rm -rf ~] $env(HOME) { \\ %W", std::string("#00d98e"), "#00d98e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    tk::Widget note = show(c.message, c.color);
    ASSERT_TRUE(note.valid());
    settle();  // without a window manager, topmost reads back once the window is mapped
    EXPECT_EQ(interp->call({"winfo", "class", note.path()}), "Toplevel");
    EXPECT_EQ(interp->call({"wm", "overrideredirect", note.path()}), "1");
    EXPECT_EQ(interp->call({"wm", "attributes", note.path(), "-topmost"}), "1");
    EXPECT_EQ(interp->call({"wm", "transient", note.path()}), "");
    EXPECT_EQ(option(note, "-bg"), c.expected_bg);

    tk::Widget label = label_of(note);
    ASSERT_TRUE(label.valid() && !label.path().empty());
    EXPECT_EQ(interp->call({"winfo", "class", label.path()}), "Label");
    EXPECT_EQ(text(label), "\xE2\x9C\x93 " + c.message);
    EXPECT_EQ(option(label, "-bg"), c.expected_bg);
    EXPECT_EQ(option(label, "-fg"), "#ffffff");
    // Asks Tk for the font as resolved, so the check doesn't depend on how the option spells it.
    EXPECT_EQ(interp->call_list({"font", "actual", option(label, "-font"), "-weight"}).front(),
              "bold");
    EXPECT_EQ(interp->call({"font", "actual", option(label, "-font"), "-size"}), "11");
    EXPECT_EQ(option(label, "-padx"), "25");
    EXPECT_EQ(option(label, "-pady"), "15");
  }
}

TEST_F(NotificationTest, SitsTwentyPixelsFromTheTopAndRightEdgesWhateverItsWidth) {
  const std::string messages[] = {
      "Audio file updated!",
      "'A bell with a very long name that makes this notice much wider than usual, wider "
      "still, and wider again' updated successfully!",
  };
  std::vector<int> widths;
  for (const std::string& message : messages) {
    SCOPED_TRACE(message);
    tk::Widget note = show(message, std::nullopt);
    settle();
    const int screen = winfo("screenwidth", note);
    const int x = winfo("rootx", note);
    const int width = winfo("width", note);
    // The right edge is what stays fixed: on a screen 1280 wide, a notice 300 wide has to start at
    // x = 960.
    EXPECT_EQ(x + width, screen - 20);
    EXPECT_EQ(winfo("rooty", note), 20);
    EXPECT_GE(width, winfo("reqwidth", label_of(note)));  // the window takes the label's size
    widths.push_back(width);
  }
  EXPECT_GT(widths[1], widths[0]) << "a long message widens the notice";
}

TEST_F(NotificationTest, EachOfTwoOverlappingNoticesClosesTwoSecondsAfterItAppeared) {
  tk::Widget first = show("School name updated!", std::string("#00d98e"));
  // The second notice appears at 1200 ms, so the two are due to close at 2000 and 3200 ms.
  time.advance_ms(1200);
  tk::Widget second = show("All changes saved successfully!", std::nullopt);
  settle();
  ASSERT_EQ(notices().size(), 2u);
  // Both at the same corner.
  for (const tk::Widget& n : {first, second}) {
    EXPECT_EQ(winfo("rootx", n) + winfo("width", n), winfo("screenwidth", n) - 20);
    EXPECT_EQ(winfo("rooty", n), 20);
  }

  time.advance_ms(799);  // 1999 ms after the first
  EXPECT_TRUE(first.exists());
  EXPECT_TRUE(second.exists());
  time.advance_ms(1);  // 2000 ms after the first
  EXPECT_FALSE(first.exists());
  EXPECT_TRUE(second.exists());
  // The second notice is 800 ms old here, and 800 + 1199 = 1999.
  time.advance_ms(1199);  // 1999 ms after the second
  EXPECT_TRUE(second.exists());
  time.advance_ms(1);
  EXPECT_FALSE(second.exists());
  EXPECT_TRUE(notices().empty());
}

}  // namespace
