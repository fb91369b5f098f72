// Closures posted to Tcl's event loop from other threads run on the loop's
// thread, in the order each thread posted them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "toolkit/loop_reply.hpp"
#include "toolkit/tcl_loop_post.hpp"

namespace {

class LoopPostTest : public ::testing::Test {
 protected:
  // Runs the event loop until the condition holds or a generous deadline passes.
  bool run_until(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      interp.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  tk::Interp interp;
};

TEST_F(LoopPostTest, ClosuresFromThreadsRunOnTheLoopInTheirOrder) {
  tk::TclLoopPost loop(interp);
  constexpr int kThreads = 4, kEach = 200;
  const std::thread::id loop_thread = std::this_thread::get_id();
  std::vector<std::vector<int>> seen(kThreads);
  int off_thread = 0, total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        loop.post([&, t, i] {
          if (std::this_thread::get_id() != loop_thread) ++off_thread;
          seen[t].push_back(i);
          ++total;
        });
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(total, 0) << "nothing runs until the loop does";
  ASSERT_TRUE(run_until([&] { return total == kThreads * kEach; })) << total;
  EXPECT_EQ(off_thread, 0);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST_F(LoopPostTest, AFailingClosureIsReportedAndTheRestStillRun) {
  tk::TclLoopPost loop(interp);
  bool later = false;
  loop.post([] { throw std::runtime_error("the closure failed"); });
  loop.post([&] { later = true; });
  ASSERT_TRUE(run_until([&] { return later; }));
  std::vector<std::string> errors = interp.take_background_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "the closure failed");
}

TEST_F(LoopPostTest, ClosureWaitingInANestedLoopKeepsTheOrderOfTheRest) {
  tk::TclLoopPost loop(interp);
  std::vector<std::string> order;
  // The first closure waits in a nested loop, as a message box does, until the
  // second has run; the third, posted before the second, must run before it.
  loop.post([&] {
    order.push_back("box opens");
    loop.post([&] { order.push_back("posted while open"); });
    run_until([&] { return order.size() >= 3; });
    order.push_back("box closes");
  });
  loop.post([&] { order.push_back("posted before"); });
  ASSERT_TRUE(run_until([&] { return order.size() == 4; }));
  EXPECT_EQ(order, (std::vector<std::string>{"box opens", "posted before", "posted while open",
                                             "box closes"}));
}

TEST_F(LoopPostTest, ClosuresStillQueuedWhenTheLoopSideGoesAreDropped) {
  auto loop = std::make_unique<tk::TclLoopPost>(interp);
  int ran = 0;
  loop->post([&] { ++ran; });
  loop.reset();  // dropped, never run
  interp.update();
  EXPECT_EQ(ran, 0);
}

// ---- Replies to an owner ----

// What a reply holds (a lock's descriptor, a file's bytes) is let go however the reply ends.
struct Held {
  explicit Held(int& released) : released(released) {}
  ~Held() { ++released; }
  int& released;
};

// A thread's replies run on the loop in the order sent while their owner lives; once it
// has gone, those still on their way and those sent after run never, and what each holds
// is let go: on the loop's thread for those on their way, at once for those sent after.
TEST_F(LoopPostTest, RepliesRunOnTheLoopWhileTheirOwnerLivesAndAreDroppedOnceItHasGone) {
  tk::TclLoopPost loop(interp);
  auto owner = std::make_unique<tk::LoopReplies>(loop);
  const std::thread::id loop_thread = std::this_thread::get_id();
  std::vector<int> ran;
  int off_thread = 0, released = 0;
  std::thread first([&, reply = owner->sender()] {
    for (int i = 0; i < 3; ++i) {
      auto held = std::make_shared<Held>(released);
      reply.send([&, i, held] {
        if (std::this_thread::get_id() != loop_thread) ++off_thread;
        ran.push_back(i);
      });
    }
  });
  first.join();
  EXPECT_TRUE(ran.empty()) << "nothing runs until the loop does";
  ASSERT_TRUE(run_until([&] { return ran.size() == 3; }));
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(off_thread, 0);
  EXPECT_EQ(released, 3);

  const tk::LoopReplies::Sender kept = owner->sender();
  kept.send([&, held = std::make_shared<Held>(released)] { ran.push_back(3); });  // on its way
  owner.reset();
  std::thread after([&] {
    kept.send([&, held = std::make_shared<Held>(released)] { ran.push_back(4); });
  });
  after.join();
  EXPECT_EQ(released, 4) << "sent after the owner went: let go at once";
  interp.update();
  EXPECT_EQ(ran.size(), 3u) << "neither reply ran";
  EXPECT_EQ(released, 5) << "the reply on its way was let go on the loop";
}

}  // namespace
