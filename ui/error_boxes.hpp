#pragma once
// The boxes that no operator's press opened: unexpected failures of the program's
// handlers, sounds that could not play, and any box raised by a timer or by an
// answer from another thread. Each is shown from a timer of its own, one at a
// time, and only while no other box or question is open: Tk's standard boxes
// share one answer, so a box opened inside another's wait can end it unanswered.
#include <deque>
#include <functional>
#include <set>
#include <string>

#include "toolkit/timer_group.hpp"
#include "ui/counted_dialogs.hpp"

namespace ui {

class ErrorBoxes {
 public:
  ErrorBoxes(CountedDialogs& dialogs, tk::TimerGroup& timers);
  ~ErrorBoxes();
  ErrorBoxes(const ErrorBoxes&) = delete;
  ErrorBoxes& operator=(const ErrorBoxes&) = delete;

  // A failure of source (a button's or a timer's name) with its text, in an "Error"
  // box, never shown from inside the failing handler, so a cycle that failed goes
  // on running while its box is open. Which failures are news is the toolkit's to
  // say (tk::Interp::report_background_error hands on each once); while a box of
  // the source waits or is open, no second one is queued.
  void report(const std::string& source, const std::string& text);

  // A bell's (or a test's) sound could not play: an "Error" box with this text.
  // While such a box waits or is open, further ones open no box of their own;
  // once it is closed, one box says how many more could not play, with the last text.
  enum class Sound { bell, test };
  void sound_failed(const std::string& text, Sound sound = Sound::bell);

  // Shows a box later: show opens it, and acts on its answer (it may be a
  // question, and may open further boxes in turn). With a key, nothing more is
  // queued for that key while its box waits or is open.
  void show_later(std::function<void()> show, const std::string& key = {});
  // One-button boxes, shown as above.
  void error_later(const std::string& title, const std::string& text, const std::string& key = {});
  void warning_later(const std::string& title, const std::string& text,
                     const std::string& key = {});
  void info_later(const std::string& title, const std::string& text, const std::string& key = {});

 private:
  struct Box {
    std::string key;
    std::function<void()> show;
  };
  void enqueue(Box box, bool first = false);
  void arm();
  void show_waiting();
  void sound_box_closed();

  CountedDialogs& dialogs_;
  tk::TimerGroup& timers_;
  std::set<std::string> open_;   // sources with a box waiting or open
  std::set<std::string> keys_;   // keys of boxes waiting or open
  std::deque<Box> queue_;
  bool armed_ = false;  // a timer or a loop is about to show the queue
  // A sound's box waits or is open; the sounds that failed since it was shown.
  bool sound_box_ = false;
  int more_bells_ = 0, more_tests_ = 0;
  std::string last_sound_failure_;
};

}  // namespace ui
