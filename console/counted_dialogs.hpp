#pragma once
// The application's boxes, counted while they wait for an answer, so that an action
// can tell that it runs inside another's box (a box's nested event loop runs it).
#include <optional>
#include <string>
#include <vector>

#include "toolkit/dialogs.hpp"

namespace console {

class CountedDialogs final : public tk::Dialogs {
 public:
  explicit CountedDialogs(tk::Dialogs& dialogs) : dialogs_(dialogs) {}

  // How many boxes and file dialogs are open now.
  int open() const { return open_; }

  void show_error(const std::string& title, const std::string& text) override {
    Open o(open_);
    dialogs_.show_error(title, text);
  }
  void show_warning(const std::string& title, const std::string& text) override {
    Open o(open_);
    dialogs_.show_warning(title, text);
  }
  void show_info(const std::string& title, const std::string& text) override {
    Open o(open_);
    dialogs_.show_info(title, text);
  }
  bool ask_yes_no(const std::string& title, const std::string& text) override {
    Open o(open_);
    return dialogs_.ask_yes_no(title, text);
  }
  tk::Answer ask_yes_no_cancel(const std::string& title, const std::string& text) override {
    Open o(open_);
    return dialogs_.ask_yes_no_cancel(title, text);
  }
  std::optional<std::string> open_file(const std::string& title,
                                       const std::vector<tk::FileType>& types) override {
    Open o(open_);
    return dialogs_.open_file(title, types);
  }

 private:
  struct Open {
    explicit Open(int& n) : n_(n) { ++n_; }
    ~Open() { --n_; }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
    int& n_;
  };
  tk::Dialogs& dialogs_;
  int open_ = 0;
};

}  // namespace console
