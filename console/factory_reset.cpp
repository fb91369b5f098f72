// RESET: the built-in schedule back, after a confirmation; the school name stays.
#include "console/tolvane.hpp"

namespace console {

void Tolvane::reset_system() {
  if (!dialogs_.ask_yes_no("Reset System",
                           "This will reset all bells, times, and audio files to default.\n"
                           "School name will be preserved.\n\n"
                           "Are you sure you want to continue?")) {
    return;
  }
  stop_system();
  last_ring_minute.reset();
  bells = schedule::copy_schedule(default_bells);
  save_settings();
  refresh_bell_list();
  // An open settings window's rows would go on editing the records just replaced:
  // what was saved through them would reach neither the bells nor the file.
  rebuild_bell_editors();
  audio_.stop();
  dialogs_.show_info("Reset Complete", "System has been reset to default settings!");
}

}  // namespace console
