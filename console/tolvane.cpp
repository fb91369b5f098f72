// Construction and teardown of the application object, the settings file's load and
// save, and the actions that reach across its parts.
#include "console/tolvane.hpp"

#include <iostream>
#include <utility>

#include "toolkit/text.hpp"

namespace console {

using schedule::BellPtr;

namespace {

const char* kSettingsShut = "the settings cannot be opened";

// The folder Tolvane was started in, where relative sound paths are found.
std::filesystem::path start_folder() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path() : folder;
}

}  // namespace

std::string settings_not_read_text(const std::filesystem::path& path, const std::string& why) {
  return "Tolvane could not read its settings file: " + (why.empty() ? "it could not be read" : why) +
         ".\n\nThe built-in timetable is shown, and the bells are not running.\n\nThe file is "
         "kept as it is, and is not written until you save in the settings window:\n" +
         tk::elide(path.string());
}

Tolvane::Tolvane(const Services& s)
    : tk_(s.tk),
      clock_(s.clock),
      dialogs_(s.dialogs),
      timers_(s.timers),
      audio_(s.audio),
      store_(s.settings_path),
      // The program's own files beside the settings file; the log's stamps from the
      // program's clock, with the zone's offset at that reading.
      bell_log_(s.writer, s.settings_path.parent_path(),
                [&clock = s.clock] {
                  const schedule::LocalTime now = clock.now();
                  return store::Stamp{now, store::utc_offset_minutes_at(now)};
                }),
      run_record_(s.writer, s.loop, s.timers, s.settings_path.parent_path()),
      log_reader_(s.loop, s.timers, s.settings_path.parent_path()),
      window_(s.tk, bells, school_name, s.scale,
              {[this] { start_system(); }, [this] { stop_system(); }, [this] { reset_system(); },
               [this] { open_settings(); }, [this](const BellPtr& bell) { test_audio(bell); },
               [this] { close_main_window(); }}),
      chosen_sound_(s.tk, dialogs_, s.audio, error_boxes_),
      sound_folders_(start_folder(), s.removable_medium),
      notices_(s.tk, timers_, window_.root, s.scale),
      run_({s.tk, s.clock, timers_, dialogs_, s.audio, s.sleep, s.clock_sync, store_, bell_log_,
            run_record_, error_boxes_, window_, bells, [this] { speaker_.bell_took_over_test(); }}),
      speaker_({s.tk, timers_, dialogs_, s.audio, error_boxes_, chosen_sound_, sound_folders_,
                window_.root, s.scale, [this] { return save_settings(); },
                [this](const BellPtr& bell) {
                  refresh_bell_list();
                  settings_.show_audio_file(bell);
                },
                [this](const std::string& name, const std::string& file) {
                  bell_log_.tested(name, file);
                },
                [this] { return run_.bell_pending(); }}),
      gate_(s.tk, dialogs_, window_.root, s.password_hash_path, s.scale),
      settings_({s.tk, dialogs_, notices_, chosen_sound_, sound_folders_, store_, window_.root,
                 s.scale, bells, school_name, run_.running,
                 [this] { window_.show_school_name(school_name); },
                 [this] { refresh_bell_list(); }, [this] { show_bell_log(); }}),
      scale_(s.scale) {
  if (s.settings_writer != nullptr) {
    // A write that did not answer in time was told so; how it ended is told when it ends.
    store_.write_through(*s.settings_writer,
                         [this, wait = s.wait_for_write](const std::function<bool()>& done) {
                           const ui::CountedDialogs::Busy busy(dialogs_);
                           return wait && wait(done);
                         },
                         [this](const std::string& what, const std::optional<std::string>& failure) {
                           if (!failure) {
                             error_boxes_.info_later("Written After All",
                                                     "The folder answered, and this is now written: " +
                                                         what + ".");
                           } else {
                             error_boxes_.error_later("Not Written",
                                                      "The folder answered, but this could not be "
                                                      "written: " + what + " (" + tk::elide(*failure) + ").");
                           }
                         });
  }
  tk_.on_background_error([this](const std::string& source, const std::string& message) {
    error_boxes_.report(source, message);
  });
  // Return presses the button that has the keyboard focus, as space does (Tk's
  // buttons bind only space), in every window of the program.
  tk_.call({"bind", "Button", "<Return>", "tk::ButtonInvoke %W"});
  // The themed type choice has no ring of its own: with the focus, its field takes the
  // ring's colour, its text and selection drawn dark on it.
  std::vector<std::string> field = tk_.call_list({"ttk::style", "map", "TCombobox", "-fieldbackground"});
  field.insert(field.begin(), {"readonly focus", palette::focus_ring, "focus", palette::focus_ring});
  tk_.call({"ttk::style", "map", "TCombobox", "-fieldbackground",
            tk::Word::list(tk::Words(field.begin(), field.end()))});
  tk_.call({"ttk::style", "map", "TCombobox", "-selectbackground",
            tk::Word::list({"focus", palette::focus_ring}), "-selectforeground",
            tk::Word::list({"focus", "#000000"})});
  window_.set_up();

  // Tolvane starts without sound rather than not at all; the player retries when a sound is needed.
  audio_.open_output();

  // running, last_ring_minute, test_audio_timer and school_name start as initialised.
  default_bells = schedule::default_schedule();
  bells = schedule::copy_schedule(default_bells);

  load_settings();
  // A log or record that cannot be written never costs a bell: the bells ring as before,
  // and one box says so, once until a write works again.
  bell_log_.on_trouble([this](const std::string& why) { files_not_written("bell log", why); });
  run_record_.on_trouble(
      [this](const std::string& why) { files_not_written("record of when it last ran", why); });
  // Read off the loop's thread: the ring guard across a restart, and what was missed.
  run_record_.load(tk_.while_alive(
      alive_, "last run",
      std::function<void(const store::RunRecordLoad&)>(
          [this](const store::RunRecordLoad& load) { last_run_read(load); })));
  window_.create_ui();
  update_clock();
  animate_highlights();
}

// The parts go in the reverse of their making, each taking back what it gave the toolkit.
Tolvane::~Tolvane() {
  *alive_ = false;
  tk_.on_background_error(nullptr);
  // The Bell Log window goes with ".", which may already be gone (the program's end).
  try {
    if (log_window_ && tk_.main_window_exists()) log_window_->close();
  } catch (const tk::TclError&) {
  }
}

void Tolvane::last_run_read(const store::RunRecordLoad& load) {
  last_run_known_ = true;
  // A bell that rang in this minute before the restart does not ring again, whether
  // START is resumed or pressed.
  if (load.last) run_.take_last_ring(load.last->last_ring);
  // Ringing when it last ended other than by its close button: it rings again as if START
  // were pressed, from the event loop, so that no box holds up the window's first showing.
  if (!store_.ringing_recorded()) return;
  timers_.after(0, [this, last = load.last] {
    tk_.guarded("START", [&] {
      if (!running) run_.resume(last);
    });
  });
}

void Tolvane::files_not_written(const std::string& what, const std::string& why) {
  // One box for a folder that takes neither file: the key holds a second while one waits.
  error_boxes_.warning_later("Bell Log Not Written",
                             "Tolvane cannot write its " + what + ": " + why +
                                 ".\nThe bells ring as before; what rang is not being recorded "
                                 "until the file can be written again.",
                             "bell log");
}

void Tolvane::show_bell_log() {
  if (log_window_ && log_window_->exists()) {
    log_window_->raise();
    return;
  }
  log_window_ = editor::open_bell_log(tk_, root.path(), log_reader_, clock_.now(), scale_);
  log_window_->raise();
}

// ---- Settings file ----

void Tolvane::load_settings() {
  store::SettingsStore::LoadResult result = store_.load();
  switch (result.status) {
    case store::SettingsStore::LoadStatus::missing:
      break;
    case store::SettingsStore::LoadStatus::failed:
      std::cout << "Load settings error: " << result.error << std::endl;
      // Started from the menu or at log-in, nobody reads standard output: a day on the
      // built-in timetable, stopped, must not go by unsaid.
      error_boxes_.warning_later("Settings Not Read", settings_not_read_text(store_.path(), result.plain),
                                 "settings not read");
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

store::Written Tolvane::save_settings() {
  // With how the bells run now: a START or STOP that could not record it is mended by
  // the first save that can write the file.
  return store_.save(bells, school_name, running);
}

// ---- Actions across the parts ----

void Tolvane::open_settings() {
  // One settings window at a time; the one open was opened with the password.
  if (settings_window_open()) {
    show_settings_window();
    return;
  }
  gate_.ask_password(kSettingsShut, [this] { show_settings_window(); });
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
  std::optional<tk::Answer> answer = settings_.ask_to_save_before_closing();
  if (!answer) return;
  switch (*answer) {
    case tk::Answer::yes:
      // What could not be written stays in memory, and the program with it.
      if (!settings_.save_and_close_open_window()) return;
      break;
    case tk::Answer::no:
      break;
    case tk::Answer::cancel:
      return;
  }
  // Quit by its operator: the next start begins stopped. Should that not be written,
  // the box says so before the program ends.
  run_.quit();
  auto end = [this] {
    if (tk_.main_window_exists()) root.destroy();
  };
  if (!run_.record_ringing(false, end)) error_boxes_.show_now();
}

}  // namespace console
