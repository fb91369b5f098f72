// Tolvane: a school's bell controller. Creates the main window, the application
// object on it, and runs the event loop until the main window is closed.
#include <cstdio>
#include <exception>

#include "audio/audio_player.hpp"
#include "console/tolvane.hpp"
#include "schedule/executable_dir.hpp"
#include "toolkit/process_signals.hpp"
#include "toolkit/tcl_timers.hpp"
#include "toolkit/tk_dialogs.hpp"

int main() {
  try {
    tk::Interp interp;
    tk::ProcessSignals signals(interp);  // SIGTERM, SIGINT, SIGHUP end it as the close button does
    tk::TclTimers timers(interp);
    tk::TkDialogs dialogs(interp);
    schedule::SystemClock clock;
    audio::AudioPlayer player;
    const std::filesystem::path dir = schedule::executable_dir();
    console::Tolvane app({interp, clock, timers, dialogs, player, dir / schedule::kSettingsFileName,
                          dir / password::kPasswordFileName});
    interp.run_event_loop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolvane: %s\n", e.what());
    return 1;
  }
  return 0;
}
