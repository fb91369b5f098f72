// The password dialog in front of the settings window.
#include "editor/password_gate.hpp"

#include <algorithm>
#include <utility>

#include "toolkit/text.hpp"
#include "toolkit/window_place.hpp"
#include "ui/focus_ring.hpp"
#include "ui/palette.hpp"

namespace editor {

using tk::font;
using tk::make;
using tk::Word;
namespace palette = ui::palette;

PasswordGate::PasswordGate(tk::Interp& tk, tk::Dialogs& dialogs, const tk::Widget& root,
                           std::filesystem::path password_hash_path, const tk::Scale& scale)
    : tk_(tk),
      dialogs_(dialogs),
      root(root),
      scale_(scale),
      password_store_(std::move(password_hash_path)) {}

PasswordGate::~PasswordGate() {
  *alive_ = false;
  try {
    if (tk_.main_window_exists() && password_dialog.exists()) password_dialog.destroy();
  } catch (const tk::TclError&) {
  }
}

bool PasswordGate::guards() const {
  return password_store_.state() != password::PasswordStore::State::not_set;
}

std::string PasswordGate::no_password_text() const {
  const std::filesystem::path passwd = password_store_.path().parent_path() / "tolvane-passwd";
  return "No settings password is set, so " + password_shut_ + ".\nTo set one, run\n" +
         passwd.string() + "\nand try again.";
}

std::string PasswordGate::password_file_text(password::PasswordStore::State state,
                                             const std::string& why) const {
  using State = password::PasswordStore::State;
  if (state == State::not_set || state == State::set) return no_password_text();
  const std::filesystem::path passwd = password_store_.path().parent_path() / "tolvane-passwd";
  // The path on a line of its own, as the dialog wraps its lines at spaces.
  std::string text = "The settings password file\n" + password_store_.path().string() + "\n";
  if (state == State::unreadable) {
    text += "cannot be read: " + why + ", so " + password_shut_ + ".";
    // Most often it was set by another user (root), and only its owner may read it.
    const std::string owner = password_store_.foreign_owner();
    if (!owner.empty()) text += "\nIt belongs to " + owner + ".";
    return text + "\nTo set the password again, run\n" + passwd.string() +
           "\nas the user who runs Tolvane, or as root, and try again.";
  }
  return text + "is damaged: " + why + ", so " + password_shut_ +
         ".\nTo set the password again, run\n" + passwd.string() + "\nand try again.";
}

void PasswordGate::ask_password(const std::string& shut, std::function<void()> granted) {
  // A second press that came before the dialog took its grab (a double click).
  if (password_dialog.exists()) {
    tk_.call({"raise", password_dialog.path()});
    if (password_entry.exists()) tk_.call({"focus", "-force", password_entry.path()});
    return;
  }
  password_shut_ = shut;
  password_granted_ = std::move(granted);
  tk::Widget dialog = make("toplevel", root, {"-bg", palette::panel});
  password_dialog = dialog;
  password_notice = tk::Widget();
  tk_.call({"wm", "title", dialog.path(), "Authentication"});
  tk_.call({"wm", "transient", dialog.path(), "."});
  for (int r = 0; r < 3; ++r) tk_.call({"grid", "rowconfigure", dialog.path(), r, "-weight", 0});
  tk_.call({"grid", "columnconfigure", dialog.path(), 0, "-weight", 1});

  tk::Widget header = make("frame", dialog, {"-bg", palette::panel});
  header.grid({"-row", 0, "-column", 0, "-sticky", "ew", "-padx", px(30), "-pady",
               scale_.pad(30, 10)});
  make("label", header,
       {"-text", "🔒 Enter Password", "-font", font("Helvetica", 18, "bold"), "-bg",
        palette::panel, "-fg", palette::text})
      .pack();
  // Said before anything is typed: with no usable password, no text opens the settings.
  std::string why;
  const password::PasswordStore::State state = password_store_.state(&why);
  if (state != password::PasswordStore::State::set) {
    const std::string notice = password_file_text(state, why);
    password_notice = make("label", header,
                           {"-text", tk::elide(notice, 3 * tk::kLabelChars), "-font", font("Helvetica", 11), "-bg",
                            palette::panel, "-fg", "#ffa500", "-wraplength", px(390),
                            "-justify", "center"});
    password_notice.pack({"-pady", scale_.pad(10, 0)});
  }

  tk::Widget entry_frame = make("frame", dialog, {"-bg", palette::panel});
  entry_frame.grid({"-row", 1, "-column", 0, "-sticky", "ew", "-padx", px(30), "-pady", px(15)});
  tk::Words entry_options{"-show", "●", "-font", font("Helvetica", 14), "-width", 25, "-bg",
                          palette::card, "-fg", palette::text, "-insertbackground", palette::text,
                          "-relief", "flat", "-bd", 0, "-justify", "center"};
  const tk::Words ring = ui::focus_ring(scale_, palette::panel);
  entry_options.insert(entry_options.end(), ring.begin(), ring.end());
  password_entry = make("entry", entry_frame, entry_options);
  password_entry.pack({"-ipady", px(8)});
  password_entry.bind("<Return>", [this] { tk_.guarded("password", [this] { check_password(); }); });

  tk::Widget button_frame = make("frame", dialog, {"-bg", palette::panel});
  button_frame.grid({"-row", 2, "-column", 0, "-sticky", "ew", "-padx", px(30), "-pady",
                     scale_.pad(10, 30)});
  tk::Widget buttons = make("frame", button_frame, {"-bg", palette::panel});
  buttons.pack();
  auto button = [&](const char* text, const char* bg) {
    tk::Words options{"-text", text, "-bg", bg, "-font", font("Helvetica", 12, "bold"), "-fg",
                      palette::text, "-cursor", "hand2", "-width", 12, "-height", 2};
    options.insert(options.end(), ring.begin(), ring.end());
    tk::Widget b = make("button", buttons, options);
    b.pack({"-side", "left", "-padx", px(5)});
    return b;
  };
  button("✓ Enter", palette::confirm).on("-command", [this] {
    tk_.guarded("password", [this] { check_password(); });
  });
  button("✗ Cancel", palette::danger).on("-command", [dialog] { dialog.destroy(); });
  // Escape, wherever the focus is in the dialog, cancels as the Cancel button does.
  dialog.bind("<Escape>", [dialog] {
    if (dialog.exists()) dialog.destroy();
  });

  tk_.call({"wm", "minsize", dialog.path(), px(450), px(250)});
  // The notice, when there is one, adds its lines below the heading.
  int height = px(250);
  if (password_notice.exists()) {
    tk_.call({"update", "idletasks"});
    height = std::max(height, std::stoi(tk_.call({"winfo", "reqheight", dialog.path()})));
    height = std::min(height, std::stoi(tk_.call({"winfo", "screenheight", dialog.path()})));
  }
  tk::place_window(tk_, dialog.path(), px(450), height, tk::Place::centred);
  tk_.call({"focus", password_entry.path()});
  keep_focus_in_password_dialog();
  // A grab needs a viewable window; take it as soon as the dialog is mapped.
  dialog.bind("<Map>", [this, dialog] {
    tk_.guarded("password dialog", [&] { tk_.call({"grab", "set", dialog.path()}); });
  });
}

// A window manager moves the keyboard focus to a window the operator clicks, though
// the grab refuses the click; while the dialog is open the focus goes back to its
// entry, and the dialog comes to the front.
void PasswordGate::keep_focus_in_password_dialog() {
  if (take_focus_command_.empty()) {
    take_focus_command_ = tk_.widget_command(".", [this, alive = alive_] {
      if (!*alive || !password_dialog.exists() || !password_entry.exists()) return;
      tk_.call({"raise", password_dialog.path()});
      tk_.call({"focus", "-force", password_entry.path()});
    });
  }
  // Managers ask a window to take the focus with WM_TAKE_FOCUS, which Tk answers with
  // this command in place of its own focus handling.
  std::vector<std::string> windows = {"."};
  for (const std::string& child : tk_.call_list({"winfo", "children", "."})) {
    if (child != password_dialog.path() && tk_.call({"winfo", "class", child}) == "Toplevel") {
      windows.push_back(child);
    }
  }
  for (const std::string& w : windows) {
    tk_.call({"wm", "protocol", w, "WM_TAKE_FOCUS", take_focus_command_});
  }
}

void PasswordGate::check_password() {
  if (!password_entry.exists()) return;
  const password::SecretText typed(password_entry.call("get"));
  std::string why;
  switch (password_store_.check(typed.text(), &why)) {
    case password::PasswordStore::Check::match: {
      const std::function<void()> granted = std::exchange(password_granted_, nullptr);
      if (password_dialog.exists()) password_dialog.destroy();
      if (granted) granted();
      return;
    }
    case password::PasswordStore::Check::mismatch:
      dialogs_.show_error("Error", "Incorrect password!");
      break;
    case password::PasswordStore::Check::not_set:
      dialogs_.show_error("Error", no_password_text());
      break;
    case password::PasswordStore::Check::unreadable:
      // A hash file that cannot be read, or a damaged one, never means "no password needed".
      dialogs_.show_error("Error",
                          password_file_text(password::PasswordStore::State::unreadable, why));
      break;
    case password::PasswordStore::Check::unusable:
      dialogs_.show_error("Error", password_file_text(password::PasswordStore::State::unusable, why));
      break;
  }
  if (password_entry.exists()) password_entry.call("delete", {0, "end"});
}

}  // namespace editor
