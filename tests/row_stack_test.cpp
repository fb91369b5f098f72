// The rows of a scrolling list, each its own canvas item: stacked as pack would
// stack them, and laid out again when a row asks for another size.
#include <gtest/gtest.h>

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

}  // namespace
