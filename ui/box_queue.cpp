#include "ui/box_queue.hpp"

namespace ui {

BoxQueue::BoxQueue(CountedDialogs& dialogs, tk::TimerGroup& timers)
    : dialogs_(dialogs), timers_(timers) {
  // What waited behind another's box is shown once that box has closed.
  dialogs_.when_all_closed([this] {
    if (!armed_ && !queue_.empty()) arm();
  });
}

BoxQueue::~BoxQueue() { dialogs_.when_all_closed(nullptr); }

void BoxQueue::later(std::function<void()> show, bool first) {
  if (first) {
    queue_.push_front(std::move(show));
  } else {
    queue_.push_back(std::move(show));
  }
  if (!armed_) arm();
}

void BoxQueue::arm() {
  armed_ = true;
  timers_.after(0, [this] { show_waiting(); });
}

// One box at a time, and none over another's: while any box or question is open
// (this timer may run inside its wait), the queue waits for it to close.
void BoxQueue::show_waiting() {
  while (!queue_.empty() && dialogs_.open() == 0) {
    std::function<void()> show = std::move(queue_.front());
    queue_.pop_front();
    try {
      show();
    } catch (const std::exception&) {
      // The toolkit is going (the program is ending): nothing more can be shown.
      queue_.clear();
      if (dropped_) dropped_();
      break;
    }
  }
  armed_ = false;
}

}  // namespace ui
