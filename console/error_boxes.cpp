#include "console/error_boxes.hpp"

namespace console {

void ErrorBoxes::report(const std::string& source, const std::string& text) {
  if (open_.count(source) != 0) return;
  if (!shown_.insert(source).second) return;
  open_.insert(source);
  queue_.emplace_back(source, text);
  if (armed_) return;
  armed_ = true;
  timers_.after(0, [this] { show_waiting(); });
}

void ErrorBoxes::forget(const std::string& source) { shown_.erase(source); }

// One box at a time: a failure reported while a box is open waits for it to close.
void ErrorBoxes::show_waiting() {
  while (!queue_.empty()) {
    const std::pair<std::string, std::string> failure = queue_.front();
    queue_.erase(queue_.begin());
    try {
      dialogs_.show_error("Error", failure.second);
    } catch (const std::exception&) {
      // The toolkit is going (the program is ending): nothing more can be shown.
      queue_.clear();
      open_.clear();
      break;
    }
    open_.erase(failure.first);
  }
  armed_ = false;
}

}  // namespace console
