// Construction and teardown of the application object, the settings file's load and
// save, and the actions that reach across its parts.
#include "console/tolvane.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "editor/settings_window.hpp"
#include "toolkit/text.hpp"
#include "toolkit/window_place.hpp"

namespace console {

using schedule::BellPtr;
using tk::Word;

namespace {
const char* kSettingsShut = "the settings cannot be opened";
}  // namespace

Tolvane::Tolvane(const Services& s)
    : root(s.tk, "."),
      tk_(s.tk),
      clock_(s.clock),
      dialogs_(s.dialogs),
      audio_(s.audio),
      sleep_(s.sleep),
      clock_sync_(s.clock_sync),
      store_(s.settings_path),
      password_store_(s.password_hash_path),
      timers_(s.timers) {
  tk_.on_background_error([this](const std::string& source, const std::string& message) {
    error_boxes_.report(source, message);
  });
  // Return presses the button that has the keyboard focus, as space does (Tk's
  // buttons bind only space), in every window of the program.
  tk_.call({"bind", "Button", "<Return>", "tk::ButtonInvoke %W"});
  tk_.call({"wm", "title", ".", "Tolvane"});
  tk::place_window(tk_, root.path(), 1400, 800);
  root.configure({"-bg", palette::window});
  set_window_icon();

  // Tolvane starts without sound rather than not at all; the player retries when a sound is needed.
  audio_.open_output();

  // running, last_ring_minute, test_audio_timer and school_name start as initialised.
  default_bells = schedule::default_schedule();
  bells = schedule::copy_schedule(default_bells);

  load_settings();
  create_ui();
  main_close_command_ = tk_.command([this] { guarded("close", [this] { close_main_window(); }); });
  tk_.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", main_close_command_});
  update_clock();
  animate_highlights();
  // Ringing when it last ended other than by its close button: it rings again as if START
  // were pressed, from the event loop, so that no box holds up the window's first showing.
  if (store_.ringing_recorded()) {
    timers_.after(0, [this] {
      guarded("START", [this] {
        if (!running) start_system();
      });
    });
  }
}

Tolvane::~Tolvane() {
  *alive_ = false;
  tk_.on_background_error(nullptr);
  sleep_.release();
  delete_row_commands();
  // Nothing left in the toolkit may call back into this object.
  try {
    if (tk_.main_window_exists()) {
      tk_.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", ""});
      destroy_settings_window();
      if (password_dialog.exists()) password_dialog.destroy();
    }
  } catch (const tk::TclError&) {
  }
  settings_window_.reset();
  tk_.delete_command(main_close_command_);
}

void Tolvane::set_window_icon() {
  // The icon is optional: no file, no ICO support or a broken file all leave the default.
  try {
    tk_.call({"package", "require", "img::ico"});
    std::string image = tk_.call({"image", "create", "photo", "-file", "bell.ico", "-format", "ico"});
    tk_.call({"wm", "iconphoto", ".", "-default", image});
  } catch (const tk::TclError&) {
  }
}

tk::Widget Tolvane::make(std::string_view kind, const tk::Widget& parent, const tk::Words& options) {
  return tk::Widget::create(tk_, kind, parent.path(), options);
}

void Tolvane::guarded(const char* what, const std::function<void()>& action, Runs runs) {
  tk_.guarded(what, action, runs);
}

// ---- Settings file ----

void Tolvane::load_settings() {
  store::SettingsStore::LoadResult result = store_.load();
  switch (result.status) {
    case store::SettingsStore::LoadStatus::missing:
      break;
    case store::SettingsStore::LoadStatus::failed:
      std::cout << "Load settings error: " << result.error << std::endl;
      break;
    case store::SettingsStore::LoadStatus::loaded:
      bells = result.settings.bells ? std::move(*result.settings.bells)
                                    : schedule::copy_schedule(default_bells);
      school_name = result.settings.school_name.value_or(schedule::kDefaultSchoolName);
      break;
  }
  // What the operator changes from here on is unsaved until a save writes it.
  store_.take_as_saved(bells, school_name);
}

bool Tolvane::save_settings() {
  const std::optional<std::string> failure = write_settings();
  if (failure) dialogs_.show_error("Save Error", "Failed to save settings: " + *failure);
  return !failure;
}

std::optional<std::string> Tolvane::write_settings() {
  // With how the bells run now: a START or STOP that could not record it is mended by
  // the first save that can write the file.
  return store_.save(bells, school_name, running).failure;
}

void Tolvane::show_save_error(const std::string& in_use, const std::string& error) {
  dialogs_.show_error("Save Error", in_use + "\n\nFailed to save settings: " + error);
}

// ---- Actions across the parts ----

void Tolvane::open_settings() {
  // One settings window at a time; the one open was opened with the password.
  if (settings_window_open()) {
    raise_settings_window();
    return;
  }
  ask_password(kSettingsShut, [this] { show_settings_window(); });
}

void Tolvane::close_main_window() {
  if (running) {
    // One box at a time, as below; a misclick must not end the day's bells.
    if (dialogs_.open() > 0) return;
    const bool quit = dialogs_.ask_yes_no(
        "Quit Tolvane",
        "The bells are running. Once Tolvane quits, no bell will ring until it is started "
        "again.\n\nQuit Tolvane?",
        tk::Answer::no);  // a reflexive Return keeps them
    // The program may have been ended (a signal) while the question was open.
    if (!quit || !tk_.main_window_exists()) return;
  }
  std::optional<tk::Answer> answer = ask_to_save_before_closing();
  if (!answer) return;
  switch (*answer) {
    case tk::Answer::yes:
      // What could not be written stays in memory, and the program with it.
      if (!save_and_close(settings_window_open() ? settings_window_->window : tk::Widget())) return;
      break;
    case tk::Answer::no:
      break;
    case tk::Answer::cancel:
      return;
  }
  // Quit by its operator: the next start begins stopped.
  if (std::optional<std::string> why = record_ringing(false)) show_ringing_not_recorded(false, *why);
  if (tk_.main_window_exists()) root.destroy();
}

}  // namespace console
