/*
 * Wraps each box in a closure and hands it to the one queue, where a keyed closure also carries
 * the hold that turns away a second box of its key.
 */
#include "ui/error_boxes.hpp"

namespace ui {

ErrorBoxes::ErrorBoxes(CountedDialogs& dialogs, tk::TimerGroup& timers)
    : dialogs_(dialogs), queue_(dialogs, timers), sounds_(queue_, dialogs) {
  // Dropped boxes never reach the code that runs after a sound box closes, so without this reset
  // later sound failures would only be counted.
  queue_.when_dropped([this] { sounds_.forget(); });
}

void ErrorBoxes::report(const std::string& source, const std::string& text) {
  // Keys of its own: a source is no box's key.
  std::shared_ptr<const BoxKeys::Hold> hold = keys_.take("failure of " + source);
  if (!hold) return;
  // The hold is captured only to live as long as the closure, which the queue destroys after the
  // box is answered.
  queue_.later([this, text, hold] { dialogs_.show_error("Error", text); });
}

void ErrorBoxes::show_later(std::function<void()> show, const std::string& key) {
  std::shared_ptr<const BoxKeys::Hold> hold;
  // An empty key takes no hold, so such boxes are queued without limit.
  if (!key.empty() && !(hold = keys_.take(key))) return;
  queue_.later([show = std::move(show), hold] { show(); });
}

void ErrorBoxes::error_later(const std::string& title, const std::string& text,
                             const std::string& key) {
  show_later([this, title, text] { dialogs_.show_error(title, text); }, key);
}

void ErrorBoxes::warning_later(const std::string& title, const std::string& text,
                               const std::string& key) {
  show_later([this, title, text] { dialogs_.show_warning(title, text); }, key);
}

void ErrorBoxes::info_later(const std::string& title, const std::string& text,
                            const std::string& key) {
  show_later([this, title, text] { dialogs_.show_info(title, text); }, key);
}

}  // namespace ui
