// Run controls, the clock tick and ringing, and the record of whether the bells ring.
#include "console/run.hpp"

#include <utility>

#include "schedule/time_text.hpp"
#include "toolkit/text.hpp"

namespace console {

using schedule::BellPtr;
using Runs = tk::Runs;

Run::Run(Parts p)
    : tk_(p.tk),
      clock_(p.clock),
      timers_(p.timers),
      dialogs_(p.dialogs),
      audio_(p.audio),
      sleep_(p.sleep),
      clock_sync_(p.clock_sync),
      store_(p.store),
      error_boxes_(p.boxes),
      window_(p.window),
      bells(p.bells),
      bell_sounds_(std::move(p.bell_sounds)) {}

Run::~Run() {
  *alive_ = false;
  sleep_.release();
}

// ---- Run controls ----

void Run::start_system() {
  running = true;
  window_.show_running(true);
  record_ringing(true);
  // A jump of the clock from here to the first check is one the bells must answer for.
  last_check_ = clock_.now();
  // Asleep, the machine would miss every later bell of the day.
  sleep_.hold();
  ask_at_start();
}

void Run::ask_at_start() {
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

void Run::stop_system() {
  running = false;
  window_.show_running(false);
  record_ringing(false);
  audio_.stop();
  sleep_.release();
  window_.clear_marks();
}

// ---- Clock tick and ringing ----

void Run::update_clock() {
  tk_.guarded(
      "clock tick",
      [this] {
        window_.show_time(clock_.now());
        if (running) check_bells();
      },
      Runs::in_cycle);
  // Armed only after this tick's work, any error box included, has finished,
  // for just after the next whole second of the wall clock: a nominal second
  // that does not drift by the handler's time, and that finds its way back to
  // the second within one tick when the clock is set.
  timers_.after(schedule::ms_to_next_tick(clock_.now()), [this] { update_clock(); });
}

void Run::animate_highlights() {
  tk_.guarded(
      "highlight cycle",
      [this] {
        if (running) window_.mark_rows(get_current_bell_index(), get_next_bell_index());
      },
      Runs::in_cycle);
  // Every 500 ms, on the half seconds of the wall clock, so that every other
  // cycle runs in the same wakeup as the clock tick.
  timers_.after(schedule::ms_to_next_tick(clock_.now(), 500), [this] { animate_highlights(); });
}

void Run::check_bells() {
  const schedule::LocalTime now = clock_.now();
  BellPtr due = schedule::due_bell(bells, now, last_ring_minute);
  after_clock_jump(now, due != nullptr);
  if (due) {
    ring_bell(due, now);
    tell_passed_over(due, now);
  }
  // A second before a bell's minute the output is made ready, so that opening it,
  // or closing it after an earlier sound, is not what the bell waits for.
  if (now.second == 59 &&
      schedule::due_bell(bells, schedule::start_of_next_minute(now), last_ring_minute)) {
    audio_.open_output();
  }
  if (BellPtr next = get_next_bell()) window_.show_next(*next);
}

void Run::after_clock_jump(const schedule::LocalTime& now, bool due_now) {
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

void Run::tell_passed_over(const BellPtr& rung, const schedule::LocalTime& now) {
  constexpr size_t kToldBound = 1024;
  const std::int64_t minute_start = (now.hour * 60LL + now.minute) * 60LL * 1000000LL;
  const std::string minute = now.hh_mm();
  for (const BellPtr& bell : bells) {
    if (bell == rung || schedule::parse_time_text(bell->time()) != minute_start) continue;
    if (passed_over_told_.size() >= kToldBound) passed_over_told_.clear();
    if (!passed_over_told_.insert({bell->name(), minute}).second) continue;
    error_boxes_.sound_failed("Could not play " + tk::elide(bell->name()) + " at " + minute + ": " +
                              tk::elide(rung->name()) +
                              " rings in that minute, and only one bell rings in a minute. Give " +
                              tk::elide(bell->name()) +
                              " a start minute of its own in the settings.");
  }
}

void Run::ring_bell(const BellPtr& bell) { ring_bell(bell, clock_.now()); }

void Run::ring_bell(const BellPtr& bell, const schedule::LocalTime& now) {
  const std::string name = bell->name();
  const std::string path = bell->audio_file();
  last_ring_minute = schedule::ring_minute_of(now);
  window_.show_ringing(name);
  // The file is read and played away from this thread. A bell that is not heard is
  // told, with why: a file gone (a USB stick taken out) as much as one that will not play.
  // The name and path are elided, as the list elides them, so that the box shows the why.
  const audio::PlayDone done = [this, name, path](const audio::PlayResult& result) {
    using Kind = audio::PlayResult::Kind;
    if (result.kind == Kind::started && bell_sounds_) bell_sounds_();
    if (result.kind != Kind::failed && result.kind != Kind::missing) return;
    if (path.empty()) {
      error_boxes_.sound_failed("Could not play the sound of " + tk::elide(name) +
                                " (no sound file is set)");
      return;
    }
    const std::string why = result.kind == Kind::missing
                                ? audio::kFileNotFound + audio::looked_in_text(result.looked_in)
                                : result.error;
    error_boxes_.sound_failed("Could not play " + tk::elide(path) +
                              (why.empty() ? "" : " (" + why + ")"));
  };
  audio_.play_file(path, tk_.while_alive(alive_, "sound", done));
}

int Run::get_current_bell_index() const {
  return schedule::current_bell_index(bells, clock_.now());
}

int Run::get_next_bell_index() const { return schedule::next_bell_index(bells, clock_.now()); }

BellPtr Run::get_next_bell() const { return schedule::next_bell(bells, clock_.now()); }

// ---- The record of whether the bells ring ----

bool Run::record_ringing(bool ringing, std::function<void()> then) {
  const store::Written written = store_.record_ringing(ringing);
  if (!written.failure) {
    if (then) then();
    return true;
  }
  // In its turn, once no other box waits for its answer: START and STOP may be run
  // from inside one (RESET's question, a box's nested loop).
  error_boxes_.show_later([this, ringing, reason = *written.failure, then = std::move(then)] {
    tk_.guarded("ringing record", [&] {
      if (ringing) {
        dialogs_.show_warning("Ringing Will Not Resume",
                              "Ringing will not resume after a restart: " + reason +
                                  ".\nThe bells are running now; after a restart, press START.");
      } else {
        dialogs_.show_warning("Ringing May Resume",
                              "Tolvane could not record that the bells are stopped: " + reason +
                                  ".\nWhen Tolvane next starts, it may start ringing by itself.");
      }
    });
    if (then) then();
  });
  return false;
}

}  // namespace console
