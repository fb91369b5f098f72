#pragma once
// The modal boxes and the open-file dialog. The application asks through this,
// so tests can answer from a script instead of blocking on a real box.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tk {

struct FileType {
  std::string label;    // "MP3 files"
  std::string pattern;  // "*.mp3", or several separated by spaces: "*.mp3 *.wav"
};

// The answer to a yes/no/cancel question; closing the box is cancel.
enum class Answer { yes, no, cancel };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void show_error(const std::string& title, const std::string& text) = 0;
  virtual void show_warning(const std::string& title, const std::string& text) = 0;
  virtual void show_info(const std::string& title, const std::string& text) = 0;
  // default_answer (yes or no) is the button that has the focus as the question opens,
  // the one Return presses: no, where yes ends or undoes what a misclick should not.
  virtual bool ask_yes_no(const std::string& title, const std::string& text,
                          Answer default_answer) = 0;
  virtual Answer ask_yes_no_cancel(const std::string& title, const std::string& text) = 0;
  // The chosen path, or nothing when the operator cancels; the dialog opens in folder
  // (its working folder when that is empty).
  virtual std::optional<std::string> open_file(const std::string& title,
                                               const std::vector<FileType>& types,
                                               const std::string& folder) = 0;
};

}  // namespace tk
