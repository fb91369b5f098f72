// Run controls, the clock tick and ringing, and the record of whether the bells ring.
#include "console/tolvane.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "schedule/timing.hpp"
#include "toolkit/text.hpp"
#include "toolkit/window_place.hpp"

namespace console {

using schedule::BellPtr;
using tk::Word;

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
  auto warn = [this, still_running](sys::ClockSync sync) {
    if (!still_running()) return;
    const std::string text = clock_sync_text(sync);
    if (!text.empty()) error_boxes_.warning_later("Clock Not Synchronised", text, "clock sync");
  };
  clock_sync_.check([this, still_running, warn](sys::ClockSync sync) {
    if (!still_running()) return;
    if (sync != sys::ClockSync::not_yet_synchronised) return warn(sync);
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

// ---- The record of whether the bells ring ----

std::optional<std::string> Tolvane::record_ringing(bool ringing) {
  return store_.record_ringing(ringing).failure;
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

}  // namespace console
