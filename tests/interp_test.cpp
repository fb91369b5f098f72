// Calls into Tcl through the interpreter and widget handles: a result that is not a list,
// and a handle that names no widget, are errors to catch, not an empty answer or a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "toolkit/interp.hpp"
#include "toolkit/widget.hpp"

namespace {

class InterpCalls : public ::testing::Test {
 protected:
  tk::Interp interp;
};

TEST_F(InterpCalls, ResultThatIsNotAListIsAnError) {
  EXPECT_EQ(interp.call_list({"list", "a b", "", "{"}), (std::vector<std::string>{"a b", "", "{"}));
  EXPECT_EQ(interp.call_list({"set", "x", ""}), std::vector<std::string>{});
  try {
    interp.call_list({"set", "x", "a {b"});
    FAIL() << "an unbalanced list was read as a list";
  } catch (const tk::TclError& e) {
    EXPECT_STREQ(e.what(), "unmatched open brace in list");
  }
}

// A lookup that found nothing (the default handle) fails where it is used, as a test
// failure rather than a crash of the whole test program.
TEST_F(InterpCalls, HandleThatNamesNoWidgetFailsEveryCall) {
  const tk::Widget none;
  EXPECT_FALSE(none.valid());
  EXPECT_FALSE(none.exists());
  EXPECT_THROW(none.call("invoke"), tk::TclError);
  EXPECT_THROW(none.cget("-text"), tk::TclError);
  EXPECT_THROW(none.configure({"-text", "x"}), tk::TclError);
  EXPECT_THROW(none.pack(), tk::TclError);
  EXPECT_THROW(none.grid(), tk::TclError);
  EXPECT_THROW(none.on("-command", [] {}), tk::TclError);
  EXPECT_THROW(none.bind("<Button-1>", [] {}), tk::TclError);
  EXPECT_THROW(none.children(), tk::TclError);
  EXPECT_THROW(none.destroy_children(), tk::TclError);
  EXPECT_THROW(none.interp(), tk::TclError);
  none.destroy();  // nothing to destroy
  try {
    none.cget("-text");
  } catch (const tk::TclError& e) {
    EXPECT_STREQ(e.what(), "no widget: the handle was never given one");
  }
}

// Tk's send is gone, and the application is not registered for it on the display: another
// X client cannot run Tcl in it.
TEST_F(InterpCalls, NoOtherClientCanSendToTheApplication) {
  EXPECT_EQ(interp.call({"info", "commands", "send"}), "");
  const std::string name = interp.call({"tk", "appname"});
  const std::vector<std::string> registered = interp.call_list({"winfo", "interps"});
  EXPECT_EQ(std::count(registered.begin(), registered.end(), name), 0) << name;
}

}  // namespace
