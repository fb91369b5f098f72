// A sound file chosen with a file dialog, read and decoded before it is taken.
#include "console/tolvane.hpp"
#include "toolkit/text.hpp"

namespace console {

void Tolvane::check_chosen_file(const std::string& path, std::function<void()> take) {
  // Read and decoded as a bell's file is, within the same bounds, off this thread. The
  // answer is acted on in its turn, when no other box is open: a box it opens could end
  // one that waits, or be ended by it.
  audio_.check_file(path, when_alive_check([this, path, take = std::move(take)](
                                               const std::string& problem) {
    error_boxes_.show_later([this, path, problem, take] {
      guarded("Upload", [&] {
        if (problem.empty()) return take();
        dialogs_.show_error("Error", "Could not use " + tk::elide(path) + ": " + problem +
                                         ".\nThe bell keeps its sound file.");
      });
    });
  }));
}

}  // namespace console
