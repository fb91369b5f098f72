#include "toolkit/tk_dialogs.hpp"

#include <cstdio>

#include "toolkit/text.hpp"

namespace tk {

TkDialogs::TkDialogs(Interp& interp, Timers& timers) : interp_(interp), portal_(interp, timers) {
  // Tk's message box asks for the focus only as a request, which the window manager
  // may leave unanswered: then Return, meant for its button, goes nowhere. Once it is
  // mapped, it takes the focus from whichever window of this application holds it.
  const std::string mapped = interp_.command(ArgsCallback([this](const std::vector<std::string>& args) {
    if (!args.empty()) box_mapped(args[0]);
  }));
  // A fixed script: the registered command's name and Tk's %W. "Dialog" is the box's class.
  interp_.call({"bind", "Dialog", "<Map>", "+" + mapped + " %W"});
}

void TkDialogs::box_mapped(const std::string& box) {
  if (interp_.call({"winfo", "toplevel", box}) != box) return;
  const std::string focus = interp_.call({"focus"});
  if (focus.empty()) return;  // another application has the focus; leave it there
  if (interp_.call({"winfo", "toplevel", focus}) == box) return;
  std::string target = interp_.call({"focus", "-lastfor", box});
  interp_.call({"focus", "-force", target.empty() ? box : target});
}

// A box belongs to the window the operator is working in: the modal dialog that holds the
// grab, else the top-level window that has this application's focus (a transient popup
// counts as the window it stands over), else the main window. A window manager keeps a box
// above its own parent only, so a box given another one can open hidden behind the window
// in front, holding every window of the program while nothing can be seen.
std::string TkDialogs::parent() {
  const std::string grab = interp_.call({"grab", "current"});
  if (!grab.empty() && interp_.call({"winfo", "viewable", grab}) == "1") {
    return interp_.call({"winfo", "toplevel", grab});
  }
  const std::string focus = interp_.call({"focus"});
  if (focus.empty()) return ".";
  std::string window = interp_.call({"winfo", "toplevel", focus});
  for (int hops = 0; hops < 8; ++hops) {
    const std::string master = interp_.call({"wm", "transient", window});
    if (master.empty()) break;
    window = interp_.call({"winfo", "toplevel", master});
  }
  if (interp_.call({"winfo", "viewable", window}) != "1") return ".";
  return window;
}

std::string TkDialogs::message_box(const char* icon, const char* type, const std::string& title,
                                   const std::string& text, const char* default_button) {
  const std::string had_focus = interp_.call({"focus"});
  Words words{"tk_messageBox", "-parent", parent(), "-icon", icon, "-type", type, "-title",
              title, "-message", elide(text, kMessageChars)};
  // Tk's own default is the first button.
  if (default_button != nullptr) words.insert(words.end(), {"-default", default_button});
  std::string answer = interp_.call(words);
  // The box's window held the focus; with no window manager to pass it on, the focus
  // falls to the root window when the box goes, and keys reach nothing. Give it back.
  if (!had_focus.empty() && interp_.call({"winfo", "exists", had_focus}) == "1" &&
      interp_.call({"focus"}).empty()) {
    interp_.call({"focus", "-force", had_focus});
  }
  return answer;
}

void TkDialogs::show_error(const std::string& title, const std::string& text) {
  message_box("error", "ok", title, text);
}

void TkDialogs::show_warning(const std::string& title, const std::string& text) {
  message_box("warning", "ok", title, text);
}

void TkDialogs::show_info(const std::string& title, const std::string& text) {
  message_box("info", "ok", title, text);
}

bool TkDialogs::ask_yes_no(const std::string& title, const std::string& text,
                           Answer default_answer) {
  const char* button = default_answer == Answer::no ? "no" : "yes";
  return message_box("question", "yesno", title, text, button) == "yes";
}

Answer TkDialogs::ask_yes_no_cancel(const std::string& title, const std::string& text) {
  const std::string answer = message_box("question", "yesnocancel", title, text);
  if (answer == "yes") return Answer::yes;
  if (answer == "no") return Answer::no;
  return Answer::cancel;
}

std::optional<std::string> TkDialogs::open_file(const std::string& title,
                                                const std::vector<FileType>& types,
                                                const std::string& folder) {
  const PortalFileChooser::Result asked = portal_.open_file(parent(), title, types, folder);
  switch (asked.outcome) {
    case PortalFileChooser::Outcome::chosen:
      return asked.path;
    case PortalFileChooser::Outcome::cancelled:
      return std::nullopt;
    case PortalFileChooser::Outcome::unavailable:
      // No bus or no portal is the usual case away from a full desktop: nothing to say.
      if (!asked.quiet) {
        std::fprintf(stderr, "tolvane: %s; Tk's file dialog is shown instead\n", asked.why.c_str());
      }
      break;
  }
  if (!interp_.main_window_exists()) return std::nullopt;
  Words list;
  for (const FileType& t : types) list.push_back(Word::list({t.label, t.pattern}));
  Words words{"tk_getOpenFile", "-parent", parent(), "-title", title, "-filetypes", Word::list(list)};
  if (!folder.empty()) words.insert(words.end(), {"-initialdir", folder});
  std::string path = interp_.call(words);
  if (path.empty()) return std::nullopt;
  return path;
}

}  // namespace tk
