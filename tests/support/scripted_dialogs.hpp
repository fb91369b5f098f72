#pragma once
// Message boxes answered from a script; every box asked is recorded.
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "toolkit/dialogs.hpp"

namespace testing_support {

struct AskedBox {
  std::string kind;  // "error", "warning", "info", "yesno", "yesnocancel", "openfile"
  std::string title;
  std::string text;  // for "openfile", the file types as "label=pattern;..."
  // For "yesno", the answer Return gives; compared by tests that look for it.
  std::optional<tk::Answer> default_answer = std::nullopt;
  // For "openfile", the folder it opened in; compared by tests that look for it.
  std::string folder = {};
  bool operator==(const AskedBox& o) const {
    return kind == o.kind && title == o.title && text == o.text;
  }
};
// How a failing check shows a box.
inline void PrintTo(const AskedBox& b, std::ostream* os) {
  *os << b.kind << " \"" << b.title << "\": \"" << b.text << "\"";
}

// The file types of every dialog that picks a bell's sound, as "openfile" records them.
inline const char* const kSoundFileTypes =
    "Sound files=*.mp3 *.MP3 *.wav *.WAV *.ogg *.OGG *.oga *.OGA *.opus *.OPUS *.flac *.FLAC "
    "*.aiff *.AIFF *.aif *.AIF;MP3 files=*.mp3 *.MP3;WAV files=*.wav *.WAV;"
    "OGG files=*.ogg *.OGG *.oga *.OGA;Opus files=*.opus *.OPUS;FLAC files=*.flac *.FLAC;"
    "AIFF files=*.aiff *.AIFF *.aif *.AIF;All files=*;";

class ScriptedDialogs final : public tk::Dialogs {
 public:
  // Answers for the next yes/no questions, in order. An unscripted question is answered no.
  void answer_yes_no(bool answer) { yes_no_.push_back(answer); }
  // Answers for the next yes/no/cancel questions, in order. Unscripted: cancel.
  void answer_yes_no_cancel(tk::Answer answer) { yes_no_cancel_.push_back(answer); }
  // Answers for the next open-file dialogs, in order (nothing = cancel). Unscripted: cancel.
  void answer_open_file(std::optional<std::string> path) { files_.push_back(std::move(path)); }
  // Runs while a box is "open", as a real box's nested event loop would run timers.
  void while_open(std::function<void()> fn) { while_open_ = std::move(fn); }

  std::vector<AskedBox> asked;
  std::vector<AskedBox> of_kind(const std::string& kind) const;

  void show_error(const std::string& title, const std::string& text) override;
  void show_warning(const std::string& title, const std::string& text) override;
  void show_info(const std::string& title, const std::string& text) override;
  bool ask_yes_no(const std::string& title, const std::string& text,
                  tk::Answer default_answer) override;
  tk::Answer ask_yes_no_cancel(const std::string& title, const std::string& text) override;
  std::optional<std::string> open_file(const std::string& title,
                                       const std::vector<tk::FileType>& types,
                                       const std::string& folder) override;

 private:
  void opened();
  std::deque<bool> yes_no_;
  std::deque<tk::Answer> yes_no_cancel_;
  std::deque<std::optional<std::string>> files_;
  std::function<void()> while_open_;
};

}  // namespace testing_support
