#pragma once
// The boxes that no operator's press opened: unexpected failures of the program's
// handlers, sounds that could not play, and any box raised by a timer or by an
// answer from another thread, all shown through one queue (ui/box_queue.hpp).
#include <functional>
#include <string>

#include "toolkit/timer_group.hpp"
#include "ui/box_keys.hpp"
#include "ui/box_queue.hpp"
#include "ui/counted_dialogs.hpp"
#include "ui/sound_failures.hpp"

namespace ui {

class ErrorBoxes {
 public:
  ErrorBoxes(CountedDialogs& dialogs, tk::TimerGroup& timers);
  ErrorBoxes(const ErrorBoxes&) = delete;
  ErrorBoxes& operator=(const ErrorBoxes&) = delete;

  // A failure of source (a button's or a timer's name) with its text, in an "Error"
  // box, never shown from inside the failing handler, so a cycle that failed goes
  // on running while its box is open. Which failures are news is the toolkit's to
  // say (tk::Interp::report_background_error hands on each once); while a box of
  // the source waits or is open, no second one is queued.
  void report(const std::string& source, const std::string& text);

  // A bell's (or a test's) sound could not play: an "Error" box with this text, or a
  // count of it in the next (ui/sound_failures.hpp).
  using Sound = SoundFailures::Sound;
  void sound_failed(const std::string& text, Sound sound = Sound::bell) { sounds_.failed(text, sound); }

  // Shows a box later: show opens it, and acts on its answer (it may be a
  // question, and may open further boxes in turn). With a key, nothing more is
  // queued for that key while its box waits or is open.
  void show_later(std::function<void()> show, const std::string& key = {});
  // One-button boxes, shown as above.
  void error_later(const std::string& title, const std::string& text, const std::string& key = {});
  void warning_later(const std::string& title, const std::string& text,
                     const std::string& key = {});
  void info_later(const std::string& title, const std::string& text, const std::string& key = {});
  // What waits is shown at once, when no box is open (ui/box_queue.hpp).
  void show_now() { queue_.show_now(); }

 private:
  CountedDialogs& dialogs_;
  BoxQueue queue_;
  BoxKeys keys_;
  SoundFailures sounds_;
};

}  // namespace ui
