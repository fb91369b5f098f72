#pragma once
// The password dialog in front of what the settings password guards (the settings
// window, RESET): its widgets, what the right password leads to, and the hash file
// it checks against.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "password/password_store.hpp"
#include "toolkit/dialogs.hpp"
#include "toolkit/interp.hpp"
#include "toolkit/scale.hpp"
#include "toolkit/widget.hpp"

namespace editor {

class PasswordGate {
 public:
  // The dialog's sizes are written in 96-dpi pixels and drawn at scale.
  PasswordGate(tk::Interp& tk, tk::Dialogs& dialogs, const tk::Widget& root,
               std::filesystem::path password_hash_path, const tk::Scale& scale);
  // Destroys the open dialog, if any, while the application ends.
  ~PasswordGate();
  PasswordGate(const PasswordGate&) = delete;
  PasswordGate& operator=(const PasswordGate&) = delete;

  // Whether a password may be asked for: one is set, or the hash file cannot be read
  // (which never means that none is needed).
  bool guards() const;
  // Opens the password dialog; the right password closes it and runs granted. shut
  // says what stays shut while no usable password is set ("the settings cannot be opened").
  void ask_password(const std::string& shut, std::function<void()> granted);
  void check_password();

  tk::Widget password_dialog, password_entry;
  tk::Widget password_notice;  // the dialog's word that no password is set, when none is

 private:
  void keep_focus_in_password_dialog();
  // The dialog's word that no password is set, with the path of the tolvane-passwd
  // beside this program.
  std::string no_password_text() const;
  // What the dialog says of a hash file that is missing, cannot be read or is damaged.
  std::string password_file_text(password::PasswordStore::State state, const std::string& why) const;

  tk::Interp& tk_;
  tk::Dialogs& dialogs_;
  const tk::Widget& root;
  const tk::Scale scale_;
  int px(int pixels) const { return scale_.px(pixels); }
  password::PasswordStore password_store_;
  // What the password dialog open now leads to, and what stays shut without a password.
  std::function<void()> password_granted_;
  std::string password_shut_;
  std::string take_focus_command_;  // answers WM_TAKE_FOCUS while the password dialog is open
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace editor
