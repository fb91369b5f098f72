// Tolvane: a school's bell controller. Creates the main window, the application
// object on it, and runs the event loop until the main window is closed.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>

#include "audio/audio_player.hpp"
#include "console/instance_lock.hpp"
#include "console/tolvane.hpp"
#include "platform/executable_dir.hpp"
#include "platform/session_bus.hpp"
#include "store/file_writer.hpp"
#include "system/logind_inhibitor.hpp"
#include "system/timedated_clock_sync.hpp"
#include "toolkit/process_signals.hpp"
#include "toolkit/scale.hpp"
#include "toolkit/tcl_loop_post.hpp"
#include "toolkit/tcl_timers.hpp"
#include "toolkit/tk_dialogs.hpp"

namespace {

// Until the program's own handling of the ending signals is in place, and again once it
// has gone while the program ends, such a signal ends the process at once and quietly, as
// the close button would: a shutdown or a log-out often sends more than one. A second
// start ends with the status it would have ended with anyway.
volatile sig_atomic_t ending_status = 0;
void end_now(int) { _exit(ending_status); }

int run() {
  try {
    const std::filesystem::path dir = platform::executable_dir();
    // Taken before anything else, the settings file above all: a second copy from this
    // folder would ring every bell twice and write the same file.
    std::optional<console::InstanceLock> instance = console::InstanceLock::acquire(dir);
    // A school must get its bells: where the folder cannot be locked, this copy runs unguarded.
    if (instance && !instance->held()) std::cout << console::unguarded_notice(*instance) << std::endl;
    tk::Interp interp;
    // Before any window is drawn: the fonts and every size follow the desktop's scale.
    const tk::Scale scale = tk::adopt_desktop_scale(interp);
    tk::ProcessSignals signals(interp);  // SIGTERM, SIGINT, SIGHUP end it as the close button does
    tk::TclTimers timers(interp);
    tk::TkDialogs dialogs(interp, timers);
    if (!instance) {
      ending_status = 1;
      interp.call({"wm", "withdraw", "."});
      try {
        console::show_already_running(dialogs, dir);
      } catch (const tk::TclError&) {
        // A signal destroyed "." under the open box: this start ends as it would have.
        if (interp.main_window_exists()) throw;
      }
      return 1;
    }
    schedule::SystemClock clock;
    tk::TclLoopPost loop(interp);
    audio::AudioPlayer player(loop, timers);
    sys::LogindInhibitor sleep_lock(loop);
    sys::TimedatedClockSync clock_sync(loop);
    // Made before the application and gone after it: its end waits a moment for the
    // last lines written (the quit's log line and record).
    store::FileWriter writer(loop, timers);
    // A save waits for its write with the loop running: the clock and the bells go on.
    auto wait_for_write = [&interp](const std::function<bool()>& done) {
      while (!done()) {
        if (!interp.main_window_exists()) return false;
        interp.process_one_event(true);
      }
      return true;
    };
    console::Tolvane app({interp, clock, timers, dialogs, player, sleep_lock, clock_sync, loop,
                          writer, dir / schedule::kSettingsFileName,
                          dir / password::kPasswordFileName, scale, platform::first_removable_medium,
                          &writer, wait_for_write});
    interp.run_event_loop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolvane: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main() {
  // Before any thread, as setenv() must be: no session bus is launched for this program.
  platform::keep_session_bus_from_autolaunching();
  struct sigaction ending {};
  ending.sa_handler = &end_now;
  sigemptyset(&ending.sa_mask);
  for (int number : tk::ProcessSignals::kEndingSignals) sigaction(number, &ending, nullptr);
  const int status = run();
  // The program's own objects are gone by now. A sound file's reader may still be
  // stalled in the kernel and the audio worker in the sound server; exit() would
  // run static destructors under them and wait on nothing useful, so the process
  // ends here, as it is.
  std::cout.flush();
  std::fflush(nullptr);
  _exit(status);
}
