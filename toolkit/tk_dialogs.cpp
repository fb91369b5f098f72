#include "toolkit/tk_dialogs.hpp"

#include "toolkit/text.hpp"

namespace tk {

namespace {
// A message box wraps its text at three inches, so a long text makes it tall:
// a name of tens of thousands of characters quoted in one would pass X's
// 32,767 pixels. This many characters stay far below that.
constexpr size_t kMessageChars = 4 * kLabelChars;
}  // namespace

std::string TkDialogs::message_box(const char* icon, const char* type, const std::string& title,
                                   const std::string& text) {
  return interp_.call({"tk_messageBox", "-parent", ".", "-icon", icon, "-type", type, "-title",
                       title, "-message", elide(text, kMessageChars)});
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

bool TkDialogs::ask_yes_no(const std::string& title, const std::string& text) {
  return message_box("question", "yesno", title, text) == "yes";
}

Answer TkDialogs::ask_yes_no_cancel(const std::string& title, const std::string& text) {
  const std::string answer = message_box("question", "yesnocancel", title, text);
  if (answer == "yes") return Answer::yes;
  if (answer == "no") return Answer::no;
  return Answer::cancel;
}

std::optional<std::string> TkDialogs::open_file(const std::string& title,
                                                const std::vector<FileType>& types) {
  Words list;
  for (const FileType& t : types) list.push_back(Word::list({t.label, t.pattern}));
  std::string path = interp_.call(
      {"tk_getOpenFile", "-parent", ".", "-title", title, "-filetypes", Word::list(list)});
  if (path.empty()) return std::nullopt;
  return path;
}

}  // namespace tk
