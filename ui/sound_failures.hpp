#pragma once
// Bells and tests whose sound could not play, told without a stack of boxes: while
// one such box waits or is open, later failures open none of their own; once it is
// closed, one box says how many more could not play since, with the last.
#include <string>

#include "ui/box_queue.hpp"
#include "ui/counted_dialogs.hpp"

namespace ui {

class SoundFailures {
 public:
  enum class Sound { bell, test };

  SoundFailures(BoxQueue& queue, CountedDialogs& dialogs);
  SoundFailures(const SoundFailures&) = delete;
  SoundFailures& operator=(const SoundFailures&) = delete;

  // An "Error" box with this text, or a count in the next one.
  void failed(const std::string& text, Sound sound);
  // The queue dropped its boxes: the next failure opens a box of its own again.
  void forget();

 private:
  void box_closed();

  BoxQueue& queue_;
  CountedDialogs& dialogs_;
  // A box waits or is open; the sounds that failed since it was shown.
  bool box_ = false;
  int more_bells_ = 0, more_tests_ = 0;
  std::string last_failure_;
};

}  // namespace ui
