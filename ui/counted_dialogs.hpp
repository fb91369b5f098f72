#pragma once
// The application's boxes, counted while they wait for an answer, so that an action
// can tell that it runs inside another's box (a box's nested event loop runs it).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/dialogs.hpp"

namespace ui {

class CountedDialogs final : public tk::Dialogs {
 public:
  explicit CountedDialogs(tk::Dialogs& dialogs) : dialogs_(dialogs) {}

  // How many boxes and file dialogs are open now.
  int open() const { return open_; }
  // Called each time the last open box or file dialog closes; nullptr unsets it.
  void when_all_closed(std::function<void()> fn) { all_closed_ = std::move(fn); }

  void show_error(const std::string& title, const std::string& text) override {
    Open o(*this);
    dialogs_.show_error(title, text);
  }
  void show_warning(const std::string& title, const std::string& text) override {
    Open o(*this);
    dialogs_.show_warning(title, text);
  }
  void show_info(const std::string& title, const std::string& text) override {
    Open o(*this);
    dialogs_.show_info(title, text);
  }
  bool ask_yes_no(const std::string& title, const std::string& text,
                  tk::Answer default_answer) override {
    Open o(*this);
    return dialogs_.ask_yes_no(title, text, default_answer);
  }
  tk::Answer ask_yes_no_cancel(const std::string& title, const std::string& text) override {
    Open o(*this);
    return dialogs_.ask_yes_no_cancel(title, text);
  }
  std::optional<std::string> open_file(const std::string& title,
                                       const std::vector<tk::FileType>& types,
                                       const std::string& folder) override {
    Open o(*this);
    return dialogs_.open_file(title, types, folder);
  }

 private:
  struct Open;

 public:
  // Counts as an open box while it lives: an action that waits with the loop running (a
  // save waiting for its folder) lets no queued box open over it, as a box would not.
  class Busy;

 private:
  struct Open {
    explicit Open(CountedDialogs& d) : d_(d) { ++d_.open_; }
    ~Open() {
      if (--d_.open_ != 0 || !d_.all_closed_) return;
      try {
        d_.all_closed_();
      } catch (...) {
        // Nothing may leave a box's closing; what waited for it shows at the next close.
      }
    }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
    CountedDialogs& d_;
  };
  tk::Dialogs& dialogs_;
  int open_ = 0;
  friend class Busy;
  std::function<void()> all_closed_;
};

class CountedDialogs::Busy {
 public:
  explicit Busy(CountedDialogs& dialogs) : open_(dialogs) {}

 private:
  Open open_;
};

}  // namespace ui
