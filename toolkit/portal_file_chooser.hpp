#pragma once
// The desktop's own open-file dialog: xdg-desktop-portal's FileChooser on the session bus
// (GNOME, KDE and Xfce offer one), asked over sd-bus from the event loop's thread and shown
// as Tk shows its own: parented to a window of the application and modal to it, its other
// windows taking no input while the loop, the clock and the bells run on.
#include <string>
#include <vector>

#include "toolkit/dialogs.hpp"
#include "toolkit/interp.hpp"
#include "toolkit/timers.hpp"

namespace tk {

class PortalFileChooser {
 public:
  // How long the portal has to take the request (the bus's answer to OpenFile): one that
  // is there answers at once, and starting it on demand takes a second or two.
  static constexpr int kAnswerBoundMs = 5000;

  enum class Outcome { chosen, cancelled, unavailable };
  struct Result {
    Outcome outcome = Outcome::unavailable;
    std::string path;  // chosen: the file's path
    std::string why;   // unavailable: what failed, for a line on standard error
    bool quiet = false;  // unavailable because there is no bus or no portal: nothing to say
  };

  PortalFileChooser(Interp& interp, Timers& timers) : interp_(interp), timers_(timers) {}

  // Shows the chooser over the top-level window parent, opened in folder (when not empty),
  // and waits in a nested event loop until the operator chooses or cancels (Escape in the
  // application's windows cancels too), the portal fails, or the program ends.
  Result open_file(const std::string& parent, const std::string& title,
                   const std::vector<FileType>& types, const std::string& folder);

  // A portal that let the bound pass once is not asked again in this run: each press of
  // 📁 would otherwise wait the bound out before Tk's dialog.
  bool given_up() const { return given_up_; }

  // The path a file: URI names ("file:///a%20b.mp3" is "/a b.mp3"); empty for another URI.
  static std::string path_of_uri(const std::string& uri);

 private:
  Interp& interp_;
  Timers& timers_;
  unsigned requests_ = 0;
  bool given_up_ = false;
};

}  // namespace tk
