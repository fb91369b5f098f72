#pragma once
// Tk's standard message boxes and open-file dialog, parented on the application's modal
// dialog while one holds the grab, else on the window that has the focus, else on the
// main window. The open-file dialog is the desktop's own (xdg-desktop-portal's, see
// toolkit/portal_file_chooser.hpp) where the session bus offers one, and Tk's elsewhere.
#include "toolkit/dialogs.hpp"
#include "toolkit/interp.hpp"
#include "toolkit/portal_file_chooser.hpp"
#include "toolkit/timers.hpp"

namespace tk {

class TkDialogs final : public Dialogs {
 public:
  TkDialogs(Interp& interp, Timers& timers);
  void show_error(const std::string& title, const std::string& text) override;
  void show_warning(const std::string& title, const std::string& text) override;
  void show_info(const std::string& title, const std::string& text) override;
  bool ask_yes_no(const std::string& title, const std::string& text,
                  Answer default_answer) override;
  Answer ask_yes_no_cancel(const std::string& title, const std::string& text) override;
  std::optional<std::string> open_file(const std::string& title,
                                       const std::vector<FileType>& types,
                                       const std::string& folder) override;

 private:
  std::string message_box(const char* icon, const char* type, const std::string& title,
                          const std::string& text, const char* default_button = nullptr);
  std::string parent();
  void box_mapped(const std::string& box);
  Interp& interp_;
  PortalFileChooser portal_;
};

}  // namespace tk
