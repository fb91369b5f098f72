/*
 * Every dialog call follows one order: record the box in asked, run the while_open hook through
 * opened(), then, for questions, take the front scripted answer or fall back to a fixed one. The
 * hook therefore already finds its box in asked, and can still queue the answer that box will
 * return.
 */
#include "support/scripted_dialogs.hpp"

namespace testing_support {

std::vector<AskedBox> ScriptedDialogs::of_kind(const std::string& kind) const {
  std::vector<AskedBox> out;
  for (const AskedBox& b : asked) {
    if (b.kind == kind) out.push_back(b);
  }
  return out;
}

void ScriptedDialogs::opened() {
  // The hook stays set and runs for each box, so one that opens a box itself must stop the
  // recursion. The inner box takes its answer first.
  if (while_open_) while_open_();
}

void ScriptedDialogs::show_error(const std::string& title, const std::string& text) {
  asked.push_back({"error", title, text});
  opened();
}

void ScriptedDialogs::show_warning(const std::string& title, const std::string& text) {
  asked.push_back({"warning", title, text});
  opened();
}

void ScriptedDialogs::show_info(const std::string& title, const std::string& text) {
  asked.push_back({"info", title, text});
  opened();
}

bool ScriptedDialogs::ask_yes_no(const std::string& title, const std::string& text,
                                 tk::Answer default_answer) {
  // default_answer is only recorded; an empty script gives false whatever it is.
  asked.push_back({"yesno", title, text, default_answer});
  opened();
  if (yes_no_.empty()) return false;
  bool answer = yes_no_.front();
  yes_no_.pop_front();
  return answer;
}

tk::Answer ScriptedDialogs::ask_yes_no_cancel(const std::string& title, const std::string& text) {
  asked.push_back({"yesnocancel", title, text});
  opened();
  if (yes_no_cancel_.empty()) return tk::Answer::cancel;
  tk::Answer answer = yes_no_cancel_.front();
  yes_no_cancel_.pop_front();
  return answer;
}

std::optional<std::string> ScriptedDialogs::open_file(const std::string& title,
                                                      const std::vector<tk::FileType>& types,
                                                      const std::string& folder) {
  std::string described;
  // Each type ends in a semicolon, the last included: label "All files" with pattern "*" gives
  // "All files=*;".
  for (const tk::FileType& t : types) described += t.label + "=" + t.pattern + ";";
  asked.push_back({"openfile", title, described, std::nullopt, folder});
  opened();
  if (files_.empty()) return std::nullopt;
  auto answer = files_.front();
  files_.pop_front();
  return answer;
}

}  // namespace testing_support
