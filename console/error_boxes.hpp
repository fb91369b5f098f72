#pragma once
// Shows unexpected failures of the program's handlers to the operator, each in an
// "Error" box with its text, without flooding the screen with a failing cycle's.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/timer_group.hpp"
#include "toolkit/dialogs.hpp"

namespace console {

class ErrorBoxes {
 public:
  ErrorBoxes(tk::Dialogs& dialogs, TimerGroup& timers) : dialogs_(dialogs), timers_(timers) {}
  ErrorBoxes(const ErrorBoxes&) = delete;
  ErrorBoxes& operator=(const ErrorBoxes&) = delete;

  // A failure of source (a button's or a timer's name) with its text. It is shown
  // from a timer of its own, never from inside the failing handler, so a cycle that
  // failed goes on running while its box is open. Nothing more is shown for a
  // source once its box has been shown or is waiting, whatever the text, until
  // forget(source).
  void report(const std::string& source, const std::string& text);
  // The source ran to its end, or is an operator's new action: its next failure is
  // shown, once no box of it is waiting or open.
  void forget(const std::string& source);

 private:
  void show_waiting();

  tk::Dialogs& dialogs_;
  TimerGroup& timers_;
  std::set<std::string> shown_;  // sources with a box shown or waiting since forget
  std::set<std::string> open_;   // sources with a box waiting or open
  std::vector<std::pair<std::string, std::string>> queue_;
  bool armed_ = false;  // a timer or a loop is about to show the queue
};

}  // namespace console
