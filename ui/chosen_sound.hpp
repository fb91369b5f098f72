#pragma once
// A sound file chosen with a file dialog (a row's 📁 Upload, or the speaker button's
// replacement for a missing file), read and decoded before it is taken, within the
// bounds of a bell's file.
#include <functional>
#include <memory>
#include <string>

#include "audio/audio_output.hpp"
#include "toolkit/dialogs.hpp"
#include "toolkit/interp.hpp"
#include "ui/error_boxes.hpp"

namespace ui {

class ChosenSound {
 public:
  ChosenSound(tk::Interp& tk, tk::Dialogs& dialogs, audio::AudioOutput& audio, ErrorBoxes& boxes);
  ~ChosenSound();
  ChosenSound(const ChosenSound&) = delete;
  ChosenSound& operator=(const ChosenSound&) = delete;

  // Reads and decodes the file away from the loop, then gives it to take, or refuses
  // it in a box that says why; the bell keeps its file then.
  void check_chosen_file(const std::string& path, std::function<void()> take);

 private:
  tk::Interp& tk_;
  tk::Dialogs& dialogs_;
  audio::AudioOutput& audio_;
  ErrorBoxes& error_boxes_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui
