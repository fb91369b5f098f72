// A sound file chosen with a file dialog, read and decoded before it is taken.
#include "ui/chosen_sound.hpp"

#include "toolkit/text.hpp"

namespace ui {

ChosenSound::ChosenSound(tk::Interp& tk, tk::Dialogs& dialogs, audio::AudioOutput& audio,
                         ErrorBoxes& boxes)
    : tk_(tk), dialogs_(dialogs), audio_(audio), error_boxes_(boxes) {}

ChosenSound::~ChosenSound() { *alive_ = false; }

void ChosenSound::check_chosen_file(const std::string& path, std::function<void()> take) {
  // Read and decoded as a bell's file is, within the same bounds, off this thread. The
  // answer is acted on in its turn, when no other box is open: a box it opens could end
  // one that waits, or be ended by it.
  const audio::CheckDone done = [this, path, take = std::move(take)](const std::string& problem) {
    error_boxes_.show_later([this, path, problem, take] {
      tk_.guarded("Upload", [&] {
        if (problem.empty()) return take();
        // Why, as a sentence of its own: what the file is and what to do.
        std::string why = problem;
        if (why[0] >= 'a' && why[0] <= 'z') why[0] = static_cast<char>(why[0] - 'a' + 'A');
        dialogs_.show_error("Error", "Could not use " + tk::elide(path) + ".\n" + why +
                                         ".\nThe bell keeps its sound file.");
      });
    });
  };
  audio_.check_file(path, tk_.while_alive(alive_, "sound file", done));
}

}  // namespace ui
