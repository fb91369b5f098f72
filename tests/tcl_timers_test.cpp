// The event loop's timers: order, cancelling, re-arming from a handler, failures.
#include <gtest/gtest.h>
#include <tcl.h>

#include <functional>
#include <optional>
#include <string>

#include "toolkit/tcl_timers.hpp"

namespace {

class TclTimersTest : public ::testing::Test {
 protected:
  // Runs the real event loop until the condition holds (or a generous limit passes).
  void run_until(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) interp.process_one_event(true);
  }
  tk::Interp interp;
  tk::TclTimers timers{interp};
};

TEST_F(TclTimersTest, FireInDeadlineOrderAndCancelledOnesNever) {
  std::vector<int> fired;
  timers.after(60, [&] { fired.push_back(60); });
  timers.after(20, [&] { fired.push_back(20); });
  tk::Timers::Id doomed = timers.after(40, [&] { fired.push_back(40); });
  timers.after(0, [&] { fired.push_back(0); });
  timers.cancel(doomed);
  timers.cancel(doomed);  // twice is harmless
  run_until([&] { return fired.size() == 3; });
  EXPECT_EQ(fired, (std::vector<int>{0, 20, 60}));
  EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(TclTimersTest, HandlerMayReArmItselfAndCancelOthers) {
  int ticks = 0;
  tk::Timers::Id other = 0;
  std::function<void()> tick = [&] {
    if (++ticks == 2) timers.cancel(other);
    if (ticks < 5) timers.after(5, tick);
  };
  timers.after(5, tick);
  bool other_fired = false;
  // Far enough out that no stall of a busy machine makes it due before it is cancelled.
  other = timers.after(60000, [&] { other_fired = true; });
  run_until([&] { return ticks == 5; });
  EXPECT_EQ(ticks, 5);
  EXPECT_FALSE(other_fired);
  EXPECT_EQ(timers.pending(), 0u) << "the cancelled timer is gone, not just not yet due";
}

TEST_F(TclTimersTest, FailingHandlerIsReportedAndTheLoopGoesOn) {
  bool later = false;
  timers.after(1, [] { throw std::runtime_error("handler failed"); });
  timers.after(10, [&] { later = true; });
  run_until([&] { return later; });
  EXPECT_TRUE(later);
  ASSERT_EQ(interp.background_errors().size(), 1u);
  EXPECT_EQ(interp.background_errors()[0], "handler failed");
}

// A handler that waits in a message box, as tk_messageBox does in a nested event
// loop (vwait), while other timers keep running: one ticks, and closes the box
// after five ticks; one fell due beside the waiting handler and runs in the box once.
TEST_F(TclTimersTest, TimersRunWhileAHandlerWaitsInAMessageBox) {
  int ticks_in_box = 0, beside = 0;
  bool box_open = false, beside_in_box = false;
  std::string answer;
  std::function<void()> tick = [&] {
    if (box_open && ++ticks_in_box == 5) interp.call({".__tk__messagebox.ok", "invoke"});
    timers.after(5, tick);
  };
  tk::Timers::Id ticking = timers.after(5, tick);
  timers.after(10, [&] {
    box_open = true;
    // Tcl's own timer closes the box should these timers stand still, so that fails, not hangs.
    const std::string backstop = interp.call({"after", "5000", ".__tk__messagebox.ok", "invoke"});
    answer = interp.call({"tk_messageBox", "-message", "Waiting", "-type", "ok"});
    interp.call({"after", "cancel", backstop});
    box_open = false;
  });
  timers.after(10, [&] {
    ++beside;
    beside_in_box = box_open;
  });
  run_until([&] { return !answer.empty(); });
  timers.cancel(ticking);
  EXPECT_EQ(answer, "ok");
  EXPECT_EQ(ticks_in_box, 5) << "the ticks stood still while the box was open";
  EXPECT_EQ(beside, 1);
  EXPECT_TRUE(beside_in_box) << "a timer due beside the waiting one waited for the box";
}

// How many events wait in this thread's Tcl queue; counting removes none.
int queued_events() {
  int count = 0;
  Tcl_DeleteEvents(
      [](Tcl_Event*, ClientData data) {
        ++*static_cast<int*>(data);
        return 0;
      },
      &count);
  return count;
}

// Timers destroyed by another event's handler while their own "due" event waits in the
// queue behind it: that event goes with them, and nothing of theirs runs afterwards.
struct Doomed {
  std::optional<tk::TclTimers> timers;
  bool fired = false, queued = false;
  int before = -1, after = -1;  // events queued as the handler destroys them, and once it has

  // An event source that, in the round where the timers' event is queued, queues at the
  // head of the queue one whose handler destroys them.
  static void setup(ClientData, int) {}
  static void check(ClientData data, int) {
    auto* self = static_cast<Doomed*>(data);
    if (self->queued) return;
    self->queued = true;
    struct Event {
      Tcl_Event header;
      Doomed* self;
    };
    auto* event = reinterpret_cast<Event*>(Tcl_Alloc(sizeof(Event)));
    event->header.proc = [](Tcl_Event* e, int) {
      Doomed& d = *reinterpret_cast<Event*>(e)->self;
      d.before = queued_events();
      d.timers.reset();
      d.after = queued_events();
      return 1;
    };
    event->header.nextPtr = nullptr;
    event->self = self;
    Tcl_QueueEvent(&event->header, TCL_QUEUE_HEAD);
  }
};

TEST_F(TclTimersTest, DestroyedWhileTheirDueEventIsQueued) {
  Doomed doomed;
  doomed.timers.emplace(interp);
  doomed.timers->after(0, [&] { doomed.fired = true; });
  Tcl_CreateEventSource(&Doomed::setup, &Doomed::check, &doomed);
  run_until([&] { return !doomed.timers.has_value(); });
  Tcl_DeleteEventSource(&Doomed::setup, &Doomed::check, &doomed);
  ASSERT_FALSE(doomed.timers.has_value()) << "the destroying event never ran";
  for (int i = 0; i < 20; ++i) interp.process_one_event(false);
  // Destroying them removed exactly one event: theirs, queued behind the destroying one.
  EXPECT_EQ(doomed.after, doomed.before - 1) << "the timers' due event stayed queued";
  EXPECT_FALSE(doomed.fired);
}

TEST_F(TclTimersTest, DestroyedTimersLeaveNothingBehind) {
  bool fired = false;
  {
    tk::TclTimers short_lived(interp);
    short_lived.after(0, [&] { fired = true; });
  }
  for (int i = 0; i < 20; ++i) interp.process_one_event(false);
  EXPECT_FALSE(fired);
}

}  // namespace
