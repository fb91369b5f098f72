#pragma once
// The one queue of boxes that no press of the operator opened. Each is shown from a
// timer of its own, one at a time, and only while no other box or question is open:
// Tk's standard boxes share one answer, so a box opened inside another's wait can
// end it unanswered.
#include <deque>
#include <functional>

#include "toolkit/timer_group.hpp"
#include "ui/counted_dialogs.hpp"

namespace ui {

class BoxQueue {
 public:
  BoxQueue(CountedDialogs& dialogs, tk::TimerGroup& timers);
  ~BoxQueue();
  BoxQueue(const BoxQueue&) = delete;
  BoxQueue& operator=(const BoxQueue&) = delete;

  // Shows a box later: show opens it and acts on its answer (it may be a question,
  // and may queue further boxes in turn). first puts it before every box waiting.
  void later(std::function<void()> show, bool first = false);
  // Shows what waits at once, when no box is open, rather than from its timer: for an
  // end of the program that must not come before them.
  void show_now() { show_waiting(); }
  // Called once boxes have been dropped unshown: the toolkit is gone, as the program ends.
  void when_dropped(std::function<void()> fn) { dropped_ = std::move(fn); }

 private:
  void arm();
  void show_waiting();

  CountedDialogs& dialogs_;
  tk::TimerGroup& timers_;
  std::deque<std::function<void()>> queue_;
  bool armed_ = false;  // a timer or a loop is about to show the queue
  std::function<void()> dropped_;
};

}  // namespace ui
