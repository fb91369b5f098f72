// RESET: the built-in schedule back, after the settings password (when one is set)
// and a confirmation; the school name stays.
#include "console/tolvane.hpp"
#include "ui/save_error.hpp"

namespace console {

void Tolvane::reset_system() {
  // Every bell is replaced at once, so RESET is behind the settings password as the
  // settings are; a hash file that cannot be read never means that none is needed.
  if (gate_.guards()) {
    gate_.ask_password("the bells cannot be reset",
                       [this] { tk_.guarded("RESET", [this] { confirm_reset(); }); });
    return;
  }
  confirm_reset();
}

void Tolvane::confirm_reset() {
  if (!dialogs_.ask_yes_no("Reset System",
                           "This will reset all bells, times, and audio files to default.\n"
                           "School name will be preserved.\n\n"
                           "Are you sure you want to continue?",
                           // RESET stands beside STOP: a misclick and a reflexive Return
                           // must not replace the timetable and stop the day's bells.
                           tk::Answer::no)) {
    return;
  }
  run_.stop_system(store::StopCause::reset);
  run_.last_ring_minute.reset();
  bells = schedule::copy_schedule(default_bells);
  const std::optional<std::string> failure = save_settings().failure;
  refresh_bell_list();
  // An open settings window's rows would go on editing the records just replaced:
  // what was saved through them would reach neither the bells nor the file.
  rebuild_bell_editors();
  audio_.stop();
  if (failure) {
    ui::show_save_error(dialogs_,
                        "The default bells are in use now, but the reset was not saved: it will be "
                        "lost when Tolvane next starts.",
                        *failure);
    return;
  }
  dialogs_.show_info("Reset Complete", "System has been reset to default settings!");
}

}  // namespace console
