// Construction, run controls, the clock tick and ringing, and the settings file.
#include "console/tolvane.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "schedule/timing.hpp"
#include "toolkit/screen.hpp"
#include "toolkit/text.hpp"

namespace console {

using schedule::BellPtr;
using tk::Word;

namespace {

// The folder Tolvane was started in, where relative sound paths are found.
std::filesystem::path start_folder() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path() : folder;
}

}  // namespace

Tolvane::Tolvane(const Services& s)
    : root(s.tk, "."),
      tk_(s.tk),
      clock_(s.clock),
      dialogs_(s.dialogs),
      audio_(s.audio),
      sleep_(s.sleep),
      clock_sync_(s.clock_sync),
      settings_file_(s.settings_path),
      password_store_(s.password_hash_path),
      timers_(s.timers),
      sound_folders_(start_folder(), s.removable_medium) {
  tk_.on_background_error([this](const std::string& source, const std::string& message) {
    error_boxes_.report(source, message);
  });
  // Return presses the button that has the keyboard focus, as space does (Tk's
  // buttons bind only space), in every window of the program.
  tk_.call({"bind", "Button", "<Return>", "tk::ButtonInvoke %W"});
  tk_.call({"wm", "title", ".", "Tolvane"});
  fit_on_screen(root, 1400, 800);
  root.configure({"-bg", palette::window});
  set_window_icon();

  // Tolvane starts without sound rather than not at all; the player retries when a sound is needed.
  audio_.open_output();

  // running, last_ring_minute, test_audio_timer and school_name start as initialised.
  default_bells = schedule::default_schedule();
  bells = schedule::copy_schedule(default_bells);

  load_settings();
  // What the operator changes from here on is unsaved until a save writes it.
  saved_form_ = schedule::serialize_settings(bells, school_name);
  create_ui();
  main_close_command_ = tk_.command([this] { guarded("close", [this] { close_main_window(); }); });
  tk_.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", main_close_command_});
  update_clock();
  animate_highlights();
  // Ringing when it last ended other than by its close button: it rings again as if START
  // were pressed, from the event loop, so that no box holds up the window's first showing.
  if (settings_file_.ringing_recorded()) {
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
  if (runs == Runs::on_demand) forget_failure(what);
  try {
    action();
    if (runs == Runs::in_cycle) forget_failure(what);
  } catch (const std::exception& e) {
    tk_.report_background_error(std::string(what) + ": " + e.what(), what);
  }
}

void Tolvane::forget_failure(const char* what) {
  error_boxes_.forget(what);
  tk_.background_source_ran(what);
}

void Tolvane::center_on_screen(const tk::Widget& window, int width, int height) {
  int sw = std::stoi(tk_.call({"winfo", "screenwidth", window.path()}));
  int sh = std::stoi(tk_.call({"winfo", "screenheight", window.path()}));
  int x = sw / 2 - width / 2;
  int y = sh / 2 - height / 2;
  tk_.call({"wm", "geometry", window.path(),
            std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                std::to_string(y)});
}

void Tolvane::fit_on_screen(const tk::Widget& window, int width, int height) {
  const tk::Rect area = tk::work_area(tk_, window.path());
  tk_.call({"wm", "geometry", window.path(), tk::fit_within(area, width, height).geometry()});
  // The manager's frame is known only once the window is mapped: if the frame then
  // reaches past the work area, shrink and move the window so that it does not.
  auto checked = std::make_shared<bool>(false);
  auto script = std::make_shared<std::string>();
  const std::string path = window.path();
  std::string command = tk_.command(tk::ArgsCallback([this, checked, script, path, width, height,
                                                     alive = alive_](const std::vector<std::string>& args) {
    if (!*alive || *checked || args.empty() || args[0] != path) return;
    *checked = true;
    guarded("window placement", [&] {
      // Once is enough: the binding also sees every widget of the window being mapped.
      std::string bound = tk_.call({"bind", path, "<Map>"});
      const size_t at = bound.find(*script);
      if (at != std::string::npos) {
        bound.erase(at, script->size());
        tk_.call({"bind", path, "<Map>", bound});
      }
      const tk::Rect area = tk::work_area(tk_, path);
      const std::optional<tk::Rect> outer = tk::outer_rect(tk_, path);
      if (!outer || area.contains(*outer)) return;
      const int frame_w = outer->width - std::stoi(tk_.call({"winfo", "width", path}));
      const int frame_h = outer->height - std::stoi(tk_.call({"winfo", "height", path}));
      tk::Placement p = tk::fit_within(area, width, height, std::max(0, frame_w), std::max(0, frame_h));
      const int outer_w = p.width + std::max(0, frame_w), outer_h = p.height + std::max(0, frame_h);
      p.x = std::clamp(outer->x, area.x, std::max(area.x, area.x + area.width - outer_w));
      p.y = std::clamp(outer->y, area.y, std::max(area.y, area.y + area.height - outer_h));
      tk_.call({"wm", "geometry", path, p.geometry()});
    });
  }));
  tk_.tie_to_widget(command, path);
  // A fixed script: the registered command's name and Tk's %W, the mapped window.
  *script = command + " %W";
  tk_.call({"bind", path, "<Map>", "+" + *script});
}

// ---- Run controls ----

void Tolvane::start_system() {
  running = true;
  start_btn.configure({"-state", "disabled"});
  stop_btn.configure({"-state", "normal"});
  status_label.configure({"-text", "System Running", "-fg", palette::running});
  if (std::optional<std::string> why = record_ringing(true)) report_ringing_not_recorded(true, *why);
  // A jump of the clock from here to the first check is one the bells must answer for.
  last_check_ = clock_.now();
  // Asleep, the machine would miss every later bell of the day.
  sleep_.hold();
  ask_at_start();
}

void Tolvane::ask_at_start() {
  const std::uint64_t run = ++runs_;
  auto still_running = [this, run, alive = alive_] { return *alive && running && runs_ == run; };
  // The schedule runs either way; a speaker connected later is used at the next bell.
  audio_.output_problem([this, still_running](const std::string& problem) {
    if (!still_running() || problem.empty()) return;
    error_boxes_.warning_later("No Sound",
                               "Bells will not be heard: " + problem +
                                   ".\nThe schedule runs, and a speaker connected later is used "
                                   "at the next bell.",
                               "no sound");
  });
  auto warn = [this, still_running](power::ClockSync sync) {
    if (!still_running()) return;
    const std::string text = clock_sync_text(sync);
    if (!text.empty()) error_boxes_.warning_later("Clock Not Synchronised", text, "clock sync");
  };
  clock_sync_.check([this, still_running, warn](power::ClockSync sync) {
    if (!still_running()) return;
    if (sync != power::ClockSync::not_yet_synchronised) return warn(sync);
    // Just after the computer starts (a START at log-in), the time server may not have
    // answered yet: asked once more before the operator is told.
    timers_.after(kClockSyncGraceMs, [this, still_running, warn] {
      if (still_running()) clock_sync_.check(warn);
    });
  });
}

void Tolvane::stop_system() {
  running = false;
  start_btn.configure({"-state", "normal"});
  stop_btn.configure({"-state", "disabled"});
  status_label.configure({"-text", "System Stopped", "-fg", palette::danger});
  if (std::optional<std::string> why = record_ringing(false)) report_ringing_not_recorded(false, *why);
  audio_.stop();
  sleep_.release();
  for (size_t i = 0; i < bell_frames.size(); ++i) set_row_look(i, palette::row, "raised", 2);
  marked_current_ = marked_next_ = -1;
}

// ---- Clock tick and ringing ----

void Tolvane::update_clock() {
  guarded(
      "clock tick",
      [this] {
        schedule::LocalTime now = clock_.now();
        clock_label.configure({"-text", now.hh_mm_ss()});
        date_label.configure({"-text", now.long_date()});
        if (running) check_bells();
      },
      Runs::in_cycle);
  // Armed only after this tick's work, any error box included, has finished,
  // for just after the next whole second of the wall clock: a nominal second
  // that does not drift by the handler's time, and that finds its way back to
  // the second within one tick when the clock is set.
  timers_.after(schedule::ms_to_next_tick(clock_.now()), [this] { update_clock(); });
}

void Tolvane::check_bells() {
  const schedule::LocalTime now = clock_.now();
  BellPtr due = schedule::due_bell(bells, now, last_ring_minute);
  after_clock_jump(now, due != nullptr);
  if (due) ring_bell(due, now);
  // A second before a bell's minute the output is made ready, so that opening it,
  // or closing it after an earlier sound, is not what the bell waits for.
  if (now.second == 59 &&
      schedule::due_bell(bells, schedule::start_of_next_minute(now), last_ring_minute)) {
    audio_.open_output();
  }
  if (BellPtr next = get_next_bell()) {
    next_bell_label.configure(
        {"-text", "Next: " + tk::elide(next->name()) + " at " + tk::elide(next->time())});
  }
}

void Tolvane::after_clock_jump(const schedule::LocalTime& now, bool due_now) {
  const std::optional<schedule::LocalTime> from = std::exchange(last_check_, now);
  if (!from) return;
  const schedule::ClockJump jump = schedule::clock_jump(bells, *from, now, last_ring_minute, due_now);
  if (jump.ring_late) {
    ring_bell(jump.ring_late, now);
    // Guarded as rung in its own minute: a clock set back into it rings it no more.
    last_ring_minute = jump.ring_late_minute;
  }
  if (!jump.missed.empty()) {
    error_boxes_.warning_later("Missed Bells", missed_bells_text(*from, now, jump.missed));
  }
}

void Tolvane::ring_bell(const BellPtr& bell) { ring_bell(bell, clock_.now()); }

void Tolvane::ring_bell(const BellPtr& bell, const schedule::LocalTime& now) {
  const std::string name = bell->name();
  const std::string path = bell->audio_file();
  last_ring_minute = schedule::ring_minute_of(now);
  status_label.configure({"-text", "🔔 " + tk::elide(name), "-fg", palette::running});
  // The file is read and played away from this thread. A bell that is not heard is
  // told, with why: a file gone (a USB stick taken out) as much as one that will not play.
  // The name and path are elided, as the list elides them, so that the box shows the why.
  audio_.play_file(path, when_alive([this, name, path](const audio::PlayResult& result) {
    using Kind = audio::PlayResult::Kind;
    if (result.kind == Kind::started) bell_took_over_test();
    if (result.kind != Kind::failed && result.kind != Kind::missing) return;
    if (path.empty()) {
      error_boxes_.sound_failed("Could not play the sound of " + tk::elide(name) +
                                " (no sound file is set)");
      return;
    }
    const std::string why = result.kind == Kind::missing ? "file not found" : result.error;
    error_boxes_.sound_failed("Could not play " + tk::elide(path) +
                              (why.empty() ? "" : " (" + why + ")"));
  }));
}

audio::PlayDone Tolvane::when_alive(std::function<void(const audio::PlayResult&)> fn) {
  return [this, alive = alive_, fn = std::move(fn)](const audio::PlayResult& result) {
    if (!*alive) return;
    guarded("sound", [&] { fn(result); });
  };
}

audio::CheckDone Tolvane::when_alive_check(std::function<void(const std::string&)> fn) {
  return [this, alive = alive_, fn = std::move(fn)](const std::string& problem) {
    if (!*alive) return;
    guarded("sound file", [&] { fn(problem); });
  };
}

int Tolvane::get_current_bell_index() const {
  return schedule::current_bell_index(bells, clock_.now());
}

int Tolvane::get_next_bell_index() const { return schedule::next_bell_index(bells, clock_.now()); }

BellPtr Tolvane::get_next_bell() const { return schedule::next_bell(bells, clock_.now()); }

// ---- Settings file ----

void Tolvane::load_settings() {
  schedule::SettingsFile::LoadResult result = settings_file_.load();
  switch (result.status) {
    case schedule::SettingsFile::LoadStatus::missing:
      return;
    case schedule::SettingsFile::LoadStatus::failed:
      std::cout << "Load settings error: " << result.error << std::endl;
      return;
    case schedule::SettingsFile::LoadStatus::loaded:
      bells = result.settings.bells ? std::move(*result.settings.bells)
                                    : schedule::copy_schedule(default_bells);
      school_name = result.settings.school_name.value_or(schedule::kDefaultSchoolName);
      return;
  }
}

bool Tolvane::save_settings() {
  const std::optional<std::string> failure = write_settings();
  if (failure) dialogs_.show_error("Save Error", "Failed to save settings: " + *failure);
  return !failure;
}

std::optional<std::string> Tolvane::write_settings() {
  try {
    // With how the bells run now: a START or STOP that could not record it is mended by
    // the first save that can write the file.
    settings_file_.save(bells, school_name, running);
    saved_form_ = schedule::serialize_settings(bells, school_name);
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

std::optional<std::string> Tolvane::record_ringing(bool ringing) {
  try {
    settings_file_.record_ringing(ringing);
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

void Tolvane::show_ringing_not_recorded(bool ringing, const std::string& reason) {
  if (ringing) {
    dialogs_.show_warning("Ringing Will Not Resume",
                          "Ringing will not resume after a restart: " + reason +
                              ".\nThe bells are running now; after a restart, press START.");
  } else {
    dialogs_.show_warning("Ringing May Resume",
                          "Tolvane could not record that the bells are stopped: " + reason +
                              ".\nWhen Tolvane next starts, it may start ringing by itself.");
  }
}

void Tolvane::report_ringing_not_recorded(bool ringing, const std::string& reason) {
  error_boxes_.show_later([this, ringing, reason] {
    guarded("ringing record", [&] { show_ringing_not_recorded(ringing, reason); });
  });
}

void Tolvane::show_save_error(const std::string& in_use, const std::string& error) {
  dialogs_.show_error("Save Error", in_use + "\n\nFailed to save settings: " + error);
}

}  // namespace console
