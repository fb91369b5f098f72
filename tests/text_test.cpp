// Text crossing into Tcl and back: every string the operator can type comes back as the same UTF-8.
#include <gtest/gtest.h>
#include <tcl.h>

#include "toolkit/interp.hpp"
#include "toolkit/text.hpp"
#include "toolkit/widget.hpp"

namespace {

TEST(Utf8Repair, MendsWhatTcl86HandsBack) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"\xED\xA0\xBD\xED\xB4\x94", "\xF0\x9F\x94\x94"},            // surrogate pair -> U+1F514
      {"\xED\xA0\xBD", "\xEF\xBF\xBD"},                            // lone high half
      {"\xED\xB4\x94x", "\xEF\xBF\xBDx"},                          // lone low half
      {std::string("a\xC0\x80" "b"), std::string("a\0b", 3)},      // Tcl's NUL
      {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},                    // not UTF-8 at all
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},                    // truncated
      {"\xF0\x9F\x94\x94", "\xF0\x9F\x94\x94"},                    // already standard
  };
  for (const Case& c : cases) EXPECT_EQ(tk::repair_utf8(c.in), c.out) << c.in;
}

TEST(Elide, KeepsTheStartAndCutsBetweenCharacters) {
  const std::string bell = "\xF0\x9F\x94\x94";  // 4 bytes
  const std::string e_acute = "\xC3\xA9";        // 2 bytes
  const std::string dots = "\xE2\x80\xA6";      // the ellipsis, 3 bytes
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    std::string in;
    size_t max;
    std::string out;
  } cases[] = {
      {"", 5, ""},
      {"short", 5, "short"},
      {"longer", 5, "long" + dots},
      {times(bell, 5), 5, times(bell, 5)},
      {times(bell, 6), 5, times(bell, 4) + dots},
      {"ab" + times(e_acute, 4), 5, "ab" + times(e_acute, 2) + dots},
      {e_acute + bell + "x" + bell + e_acute + "y", 4, e_acute + bell + "x" + dots},
      {"a\nb\tc\nd", 4, "a\nb" + dots},
      {"ab", 1, dots},
      {"ab", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tk::elide(c.in, c.max), c.out) << c.in << " at " << c.max;

  // The label bound: long text becomes exactly kLabelChars characters, cut between two.
  static_assert(tk::kLabelChars == 150, "149 characters and the ellipsis below");
  const std::string triple = bell + "A" + e_acute;
  EXPECT_EQ(tk::elide(times(triple, 2000)), times(triple, 49) + bell + "A" + dots);
}

class TextThroughTk : public ::testing::Test {
 protected:
  tk::Interp interp;
};

TEST_F(TextThroughTk, EntryTextComesBackUnchanged) {
  tk::Widget entry = tk::Widget::create(interp, "entry", ".");
  const std::string samples[] = {
      "Caf\xC3\xA9 \xF0\x9F\x94\x94",
      "\xF0\x90\x8D\x88\xF0\x9F\x98\x80 mixed \xE5\xAD\xA6",
      std::string("nul\0inside", 10),
      "[exec rm -rf ~] $env(HOME) { \\ %W \"",
      "plain ascii only",
      std::string("\x01\x7F ascii edges \0", 17),
  };
  for (const std::string& s : samples) {
    entry.call("delete", {0, "end"});
    entry.call("insert", {0, s});
    EXPECT_EQ(entry.call("get"), s);
    entry.configure({"-width", 10});
  }
}

TEST_F(TextThroughTk, PartsOfASurrogatePairNeverLeakOut) {
  tk::Widget entry = tk::Widget::create(interp, "entry", ".");
  entry.call("insert", {0, "\xF0\x9F\x94\x94" "A"});
  // Tcl 8.6 holds the bell as two positions; deleting the first leaves its low half,
  // which comes out as the replacement character, never as a surrogate's bytes.
  entry.call("delete", {0});
  EXPECT_EQ(entry.call("get"), "\xEF\xBF\xBD" "A");
  entry.call("delete", {0, "end"});
  entry.call("insert", {0, "x\xF0\x9F\x94\x94"});
  entry.call("delete", {2});
  EXPECT_EQ(entry.call("get"), "x\xEF\xBF\xBD") << "the high half left";
}

TEST_F(TextThroughTk, CallbacksReceiveWordsAndErrorsBecomeTclErrors) {
  std::vector<std::string> seen;
  std::string name = interp.command(tk::ArgsCallback([&](const std::vector<std::string>& args) {
    seen = args;
    if (!args.empty() && args[0] == "fail") throw std::runtime_error("it failed: \xC3\xA9");
  }));
  interp.call({name, "a b", "[x]"});
  EXPECT_EQ(seen, (std::vector<std::string>{"a b", "[x]"}));
  try {
    interp.call({name, "fail"});
    FAIL() << "expected a Tcl error";
  } catch (const tk::TclError& e) {
    EXPECT_STREQ(e.what(), "it failed: \xC3\xA9");
  }
}

TEST_F(TextThroughTk, WidgetCommandsGoWithTheirWidget) {
  size_t before = interp.live_command_count();
  tk::Widget frame = tk::Widget::create(interp, "frame", ".");
  for (int i = 0; i < 5; ++i) {
    tk::Widget b = tk::Widget::create(interp, "button", frame.path());
    b.on("-command", [] {});
  }
  EXPECT_EQ(interp.live_command_count(), before + 5);
  frame.destroy();
  EXPECT_EQ(interp.live_command_count(), before);
}

TEST_F(TextThroughTk, CommandThatDestroysItsOwnWidgetFinishesSafely) {
  tk::Widget top = tk::Widget::create(interp, "toplevel", ".");
  tk::Widget b = tk::Widget::create(interp, "button", top.path());
  std::string captured = "still here";
  b.on("-command", [top, captured, &b] {
    top.destroy();  // deletes this very command
    EXPECT_EQ(captured, "still here");
    EXPECT_FALSE(b.exists());
  });
  b.call("invoke");
  EXPECT_FALSE(top.exists());
}

// A toplevel's own destruction runs its action once; its children's do not.
TEST_F(TextThroughTk, DestroyActionRunsOnceForTheWidgetItself) {
  tk::Widget top = tk::Widget::create(interp, "toplevel", ".");
  tk::Widget child = tk::Widget::create(interp, "frame", top.path());
  tk::Widget::create(interp, "button", child.path()).on("-command", [] {});
  int runs = 0;
  interp.when_destroyed(top.path(), [&] { ++runs; });
  child.destroy();
  EXPECT_EQ(runs, 0) << "a child's destruction";
  top.destroy();
  EXPECT_EQ(runs, 1);
  // A new widget under the same path has no action of the old one.
  tk::Widget again(interp, top.path());
  interp.call({"toplevel", again.path()});
  again.destroy();
  EXPECT_EQ(runs, 1);
}

}  // namespace
