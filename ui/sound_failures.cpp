#include "ui/sound_failures.hpp"

namespace ui {

SoundFailures::SoundFailures(BoxQueue& queue, CountedDialogs& dialogs)
    : queue_(queue), dialogs_(dialogs) {}

void SoundFailures::failed(const std::string& text, Sound sound) {
  if (box_) {
    ++(sound == Sound::bell ? more_bells_ : more_tests_);
    last_failure_ = text;
    return;
  }
  box_ = true;
  queue_.later([this, text] {
    dialogs_.show_error("Error", text);
    box_closed();
  });
}

void SoundFailures::forget() {
  box_ = false;
  more_bells_ = more_tests_ = 0;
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

void SoundFailures::box_closed() {
  if (more_bells_ == 0 && more_tests_ == 0) {
    box_ = false;
    return;
  }
  // Next, before anything else that waits: the count is taken when it is shown,
  // and what fails while it is open is told by the box after it.
  queue_.later(
      [this] {
        const bool one = more_bells_ + more_tests_ == 1;
        const std::string text = more_text(more_bells_, more_tests_) +
                                 " could not play since the last message" +
                                 (one ? ":\n" : ".\nThe last: ") + last_failure_;
        more_bells_ = more_tests_ = 0;
        dialogs_.show_error("Error", text);
        box_closed();
      },
      true);
}

}  // namespace ui
