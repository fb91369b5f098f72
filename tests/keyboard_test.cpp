// The keyboard: Return presses the button that has the focus, in every window of
// the program, and Escape closes the settings window as ✗ Close does.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/app_fixture.hpp"

namespace {

using testing_support::AppTest;
using testing_support::AskedBox;

const AskedBox kQuestion{"yesnocancel", "Unsaved Changes", "Save the changes before closing?"};

class KeyboardTest : public AppTest {
 public:
  // For the table's steps below.
  using AppTest::app;
  using AppTest::button;
  using AppTest::dialogs;
  using AppTest::interp;
  using AppTest::toplevels_titled;

  // Gives the widget the keyboard focus and presses a key there, as Tk dispatches a
  // key pressed on the keyboard: to the focus, through its bind tags.
  void press_key(const std::string& widget, const std::string& key) {
    interp->call({"focus", "-force", widget});
    ASSERT_TRUE(settle_until([&] { return interp->call({"focus"}) == widget; }))
        << "the focus is on '" << interp->call({"focus"}) << "', not " << widget;
    interp->call({"event", "generate", widget, "<KeyPress-" + key + ">"});
    settle();
  }

  tk::Widget settings_window() {
    app->show_settings_window();
    std::vector<tk::Widget> windows = toplevels_titled("Settings");
    EXPECT_EQ(windows.size(), 1u);
    tk::Widget window = windows.empty() ? tk::Widget() : windows.back();
    EXPECT_TRUE(settle_until([&] { return interp->call({"winfo", "viewable", window.path()}) == "1"; }));
    return window;
  }

  tk::Widget password_dialog() {
    press(app->settings_btn);
    settle();
    return app->password_dialog;
  }
};

// A button in each kind of window, and what pressing it does.
struct ReturnCase {
  const char* what;
  std::function<tk::Widget(KeyboardTest&)> button;  // opens its window, returns the button
  std::function<bool(KeyboardTest&)> pressed;        // whether its action ran
};

void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.what; }

class ReturnPressesTheFocusedButton : public KeyboardTest,
                                      public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnPressesTheFocusedButton, InItsWindow) {
  const ReturnCase& c = GetParam();
  start_app();
  const tk::Widget button = c.button(*this);
  ASSERT_TRUE(button.exists());
  ASSERT_FALSE(c.pressed(*this)) << "not before the key";
  press_key(button.path(), "Return");
  // A key press shows the button pressed for a moment (Tk's own 100 ms) before its action.
  EXPECT_TRUE(settle_until([&] { return c.pressed(*this); })) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ReturnPressesTheFocusedButton,
    ::testing::Values(
        ReturnCase{"START in the main window", [](KeyboardTest& t) { return t.app->start_btn; },
                   [](KeyboardTest& t) { return t.app->running; }},
        ReturnCase{"Enter in the password dialog",
                   [](KeyboardTest& t) { return t.button(t.password_dialog(), "\xE2\x9C\x93 Enter"); },
                   // Nothing typed, no password set: refused with a box.
                   [](KeyboardTest& t) { return t.dialogs.of_kind("error").size() == 1; }},
        ReturnCase{"Cancel in the password dialog",
                   [](KeyboardTest& t) { return t.button(t.password_dialog(), "\xE2\x9C\x97 Cancel"); },
                   [](KeyboardTest& t) { return !t.app->password_dialog.exists(); }},
        ReturnCase{"Add New Bell in the settings window",
                   [](KeyboardTest& t) {
                     return t.button(t.settings_window(), "\xE2\x9E\x95 Add New Bell");
                   },
                   [](KeyboardTest& t) { return t.app->bells.size() == 18; }},
        ReturnCase{"a rows Delete in the settings window",
                   [](KeyboardTest& t) {
                     t.settings_window();
                     const std::string row = t.app->bell_settings_frame.children().at(0);
                     return t.button(tk::Widget(*t.interp, row), "\xF0\x9F\x97\x91 Delete");
                   },
                   [](KeyboardTest& t) { return t.dialogs.of_kind("yesno").size() == 1; }},
        ReturnCase{"Stop Now in the test popup",
                   [](KeyboardTest& t) {
                     t.app->show_temp_message("Testing: x.mp3");
                     std::vector<tk::Widget> popups = t.toplevels_titled("Playing Audio");
                     return popups.empty() ? tk::Widget()
                                           : t.button(popups[0], "\xE2\x8F\xB9 Stop Now");
                   },
                   [](KeyboardTest& t) { return t.toplevels_titled("Playing Audio").empty(); }}),
    [](const ::testing::TestParamInfo<ReturnCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) {
        if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) name += *p;
      }
      return name;
    });

// Escape anywhere in the settings window is ✗ Close: with nothing unsaved it closes at
// once; else it asks, and does what the answer says.
TEST_F(KeyboardTest, EscapeClosesTheSettingsWindowAsCloseDoes) {
  start_app();
  struct Case {
    const char* what;
    bool type_first;
    tk::Answer answer;
    bool stays_open;
    const char* saved_name;  // in the file afterwards; none: no file
  } cases[] = {
      {"nothing unsaved", false, tk::Answer::cancel, false, nullptr},  // nothing is asked
      {"typed, cancel", true, tk::Answer::cancel, true, nullptr},
      {"typed, no", true, tk::Answer::no, false, nullptr},
      {"typed, yes", true, tk::Answer::yes, false, "Assembly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const tk::Widget& w : toplevels_titled("Settings")) w.destroy();
    dialogs.asked.clear();
    tk::Widget window = settings_window();
    const std::string row = app->bell_settings_frame.children().at(1);
    const std::string name = interp->call_list({"grid", "slaves", row, "-row", "0", "-column", "2"}).at(0);
    if (c.type_first) type_into(tk::Widget(*interp, name), "Assembly");
    if (c.type_first) dialogs.answer_yes_no_cancel(c.answer);
    press_key(name, "Escape");
    EXPECT_EQ(dialogs.of_kind("yesnocancel"),
              c.type_first ? std::vector<AskedBox>{kQuestion} : std::vector<AskedBox>{});
    EXPECT_EQ(window.exists(), c.stays_open);
    if (c.saved_name) {
      EXPECT_EQ(schedule::Json::parse(testing_support::read_file(settings_path()))["bells"][1]["name"],
                c.saved_name);
    } else {
      EXPECT_FALSE(std::filesystem::exists(settings_path()));
    }
  }
}

}  // namespace
