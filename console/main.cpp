// Tolvane: a school's bell controller. Creates the main window, the application
// object on it, and runs the event loop until the main window is closed.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>

#include "audio/audio_player.hpp"
#include "console/instance_lock.hpp"
#include "console/tolvane.hpp"
#include "power/logind_inhibitor.hpp"
#include "schedule/executable_dir.hpp"
#include "toolkit/process_signals.hpp"
#include "toolkit/tcl_loop_post.hpp"
#include "toolkit/tcl_timers.hpp"
#include "toolkit/tk_dialogs.hpp"

namespace {

int run() {
  try {
    const std::filesystem::path dir = schedule::executable_dir();
    // Taken before anything else, the settings file above all: a second copy from this
    // folder would ring every bell twice and write the same file.
    std::optional<console::InstanceLock> instance = console::InstanceLock::acquire(dir);
    tk::Interp interp;
    tk::ProcessSignals signals(interp);  // SIGTERM, SIGINT, SIGHUP end it as the close button does
    tk::TclTimers timers(interp);
    tk::TkDialogs dialogs(interp);
    if (!instance) {
      interp.call({"wm", "withdraw", "."});
      console::show_already_running(dialogs, dir);
      return 1;
    }
    schedule::SystemClock clock;
    tk::TclLoopPost loop(interp);
    audio::AudioPlayer player(loop, timers);
    power::LogindInhibitor sleep_lock;
    console::Tolvane app({interp, clock, timers, dialogs, player, sleep_lock,
                          dir / schedule::kSettingsFileName, dir / password::kPasswordFileName});
    interp.run_event_loop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolvane: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main() {
  const int status = run();
  // The program's own objects are gone by now. A sound file's reader may still be
  // stalled in the kernel and the audio worker in the sound server; exit() would
  // run static destructors under them and wait on nothing useful, so the process
  // ends here, as it is.
  std::cout.flush();
  std::fflush(nullptr);
  _exit(status);
}
