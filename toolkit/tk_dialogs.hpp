#pragma once
// Tk's standard message boxes and open-file dialog, parented on the application's modal
// dialog while one holds the grab, else on the window that has the focus, else on the
// main window.
#include "toolkit/dialogs.hpp"
#include "toolkit/interp.hpp"

namespace tk {

class TkDialogs final : public Dialogs {
 public:
  explicit TkDialogs(Interp& interp);
  void show_error(const std::string& title, const std::string& text) override;
  void show_warning(const std::string& title, const std::string& text) override;
  void show_info(const std::string& title, const std::string& text) override;
  bool ask_yes_no(const std::string& title, const std::string& text,
                  Answer default_answer) override;
  Answer ask_yes_no_cancel(const std::string& title, const std::string& text) override;
  std::optional<std::string> open_file(const std::string& title,
                                       const std::vector<FileType>& types) override;

 private:
  std::string message_box(const char* icon, const char* type, const std::string& title,
                          const std::string& text, const char* default_button = nullptr);
  std::string parent();
  void box_mapped(const std::string& box);
  Interp& interp_;
};

}  // namespace tk
