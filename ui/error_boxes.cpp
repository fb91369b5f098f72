#include "ui/error_boxes.hpp"

namespace ui {

ErrorBoxes::ErrorBoxes(CountedDialogs& dialogs, tk::TimerGroup& timers)
    : dialogs_(dialogs), timers_(timers) {
  // What waited behind another's box is shown once that box has closed.
  dialogs_.when_all_closed([this] {
    if (!armed_ && !queue_.empty()) arm();
  });
}

ErrorBoxes::~ErrorBoxes() { dialogs_.when_all_closed(nullptr); }

void ErrorBoxes::report(const std::string& source, const std::string& text) {
  if (!open_.insert(source).second) return;
  enqueue({{}, [this, source, text] {
             dialogs_.show_error("Error", text);
             open_.erase(source);
           }});
}

void ErrorBoxes::sound_failed(const std::string& text, Sound sound) {
  if (sound_box_) {
    ++(sound == Sound::bell ? more_bells_ : more_tests_);
    last_sound_failure_ = text;
    return;
  }
  sound_box_ = true;
  enqueue({{}, [this, text] {
             dialogs_.show_error("Error", text);
             sound_box_closed();
           }});
}

namespace {

// "5 more bells", "1 more test", "2 more bells and 1 test".
std::string more_text(int bells, int tests) {
  auto counted = [](int n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
  };
  if (bells > 0 && tests > 0) return counted(bells, "more bell") + " and " + counted(tests, "test");
  return bells > 0 ? counted(bells, "more bell") : counted(tests, "more test");
}

}  // namespace

void ErrorBoxes::sound_box_closed() {
  if (more_bells_ == 0 && more_tests_ == 0) {
    sound_box_ = false;
    return;
  }
  // Next, before anything else that waits: the count is taken when it is shown,
  // and what fails while it is open is told by the box after it.
  enqueue({{}, [this] {
             const bool one = more_bells_ + more_tests_ == 1;
             const std::string text = more_text(more_bells_, more_tests_) +
                                      " could not play since the last message" +
                                      (one ? ":\n" : ".\nThe last: ") + last_sound_failure_;
             more_bells_ = more_tests_ = 0;
             dialogs_.show_error("Error", text);
             sound_box_closed();
           }},
          true);
}

void ErrorBoxes::show_later(std::function<void()> show, const std::string& key) {
  if (!key.empty() && !keys_.insert(key).second) return;
  enqueue({key, std::move(show)});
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

void ErrorBoxes::enqueue(Box box, bool first) {
  if (first) {
    queue_.push_front(std::move(box));
  } else {
    queue_.push_back(std::move(box));
  }
  if (!armed_) arm();
}

void ErrorBoxes::arm() {
  armed_ = true;
  timers_.after(0, [this] { show_waiting(); });
}

// One box at a time, and none over another's: while any box or question is open
// (this timer may run inside its wait), the queue waits for it to close.
void ErrorBoxes::show_waiting() {
  while (!queue_.empty() && dialogs_.open() == 0) {
    Box box = std::move(queue_.front());
    queue_.pop_front();
    try {
      box.show();
    } catch (const std::exception&) {
      // The toolkit is going (the program is ending): nothing more can be shown.
      queue_.clear();
      open_.clear();
      keys_.clear();
      sound_box_ = false;
      more_bells_ = more_tests_ = 0;
      break;
    }
    if (!box.key.empty()) keys_.erase(box.key);
  }
  armed_ = false;
}

}  // namespace ui
