// Run controls, the clock tick and ringing, the bells missed while down, and the
// record of whether the bells ring.
#include "console/run.hpp"

#include <utility>

#include "schedule/time_text.hpp"
#include "toolkit/text.hpp"

namespace console {

using schedule::BellPtr;
using Runs = tk::Runs;

namespace {

// Microseconds of the wall clock counted on the civil minutes' scale, so that two
// readings compare across midnight.
std::int64_t civil_micros(const schedule::LocalTime& t) {
  return schedule::civil_minute(t) * 60'000'000LL + t.second * 1'000'000LL + t.microsecond;
}

// The first moment of a ring guard's minute on the same scale.
std::int64_t civil_micros(const schedule::RingMinute& m) {
  schedule::LocalTime t;
  t.year = m.year;
  t.month = m.month;
  t.day = m.day;
  if (m.hh_mm.size() == 5) {
    t.hour = (m.hh_mm[0] - '0') * 10 + (m.hh_mm[1] - '0');
    t.minute = (m.hh_mm[3] - '0') * 10 + (m.hh_mm[4] - '0');
  }
  return civil_micros(t);
}

// A step back of the clock smaller than this is the clock's own correction, not news.
constexpr std::int64_t kSetBackMicros = 1'000'000;

}  // namespace

Run::Run(Parts p)
    : tk_(p.tk),
      clock_(p.clock),
      timers_(p.timers),
      dialogs_(p.dialogs),
      audio_(p.audio),
      sleep_(p.sleep),
      clock_sync_(p.clock_sync),
      store_(p.store),
      log_(p.log),
      record_(p.record),
      error_boxes_(p.boxes),
      window_(p.window),
      bells(p.bells),
      bell_sounds_(std::move(p.bell_sounds)) {}

Run::~Run() {
  *alive_ = false;
  sleep_.release();
}

// ---- Run controls ----

void Run::start_system(bool resumed) {
  running = true;
  window_.show_running(true);
  record_ringing(true);
  const schedule::LocalTime now = clock_.now();
  log_.started(resumed);
  record_.started(now);
  // A jump of the clock from here to the first check is one the bells must answer for.
  last_check_ = now;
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
    if (text.empty()) return;
    log_.clock_not_synchronised();
    error_boxes_.warning_later("Clock Not Synchronised", text, "clock sync");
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

void Run::stop_system(store::StopCause cause) {
  const bool was_running = running;
  running = false;
  window_.show_running(false);
  record_ringing(false);
  // Stopped by the operator: nothing is missed until the next START. Bells that were not
  // running leave the log and the record as they are.
  if (was_running) {
    log_.stopped(cause);
    record_.stopped(clock_.now());
  }
  audio_.stop();
  sleep_.release();
  window_.clear_marks();
}

void Run::quit() {
  if (!running) return;
  log_.stopped(store::StopCause::quit);
  record_.stopped(clock_.now());
}

void Run::take_last_ring(const std::optional<schedule::RingMinute>& minute) {
  if (minute && !last_ring_minute) last_ring_minute = minute;
}

void Run::resume(const std::optional<schedule::LastRun>& last) {
  const schedule::LocalTime now = clock_.now();
  const schedule::Downtime down = schedule::missed_while_down(bells, last, now);
  start_system(true);
  for (const schedule::SkippedBell& s : down.missed) {
    log_.missed(s.bell->name(), s.bell->time(), store::MissCause::not_running);
  }
  if (down.ring_now && down.ring_now_minute) ring(down.ring_now, now, *down.ring_now_minute);
  if (!down.missed.empty()) {
    error_boxes_.warning_later("Missed Bells", schedule::not_running_text(down));
  }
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
  // About once a minute, so that the next start knows when this run was last seen.
  record_.tick(now);
}

void Run::after_clock_jump(const schedule::LocalTime& now, bool due_now) {
  const std::optional<schedule::LocalTime> from = std::exchange(last_check_, now);
  if (!from) return;
  // Past at least one whole minute, bells may have been passed over; a step back is
  // logged too, as it may ring nothing for a while.
  if (schedule::civil_minute(now) - schedule::civil_minute(*from) >= 2) {
    log_.clock_jumped(*from, now);
  } else if (civil_micros(*from) - civil_micros(now) > kSetBackMicros) {
    log_.clock_set_back(*from, now);
  }
  const schedule::ClockJump jump = schedule::clock_jump(bells, *from, now, last_ring_minute, due_now);
  for (const schedule::SkippedBell& s : jump.missed) {
    log_.missed(s.bell->name(), s.bell->time(), store::MissCause::clock_jumped);
  }
  if (jump.ring_late && jump.ring_late_minute) {
    // Guarded as rung in its own minute: a clock set back into it rings it no more.
    ring(jump.ring_late, now, *jump.ring_late_minute);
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
    // Logged each time, as every bell that does not ring is; its box once in a run.
    log_.not_played(bell->name(), bell->audio_file(),
                    rung->name() + " rings in that minute, and only one bell rings in a minute");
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
  ring(bell, now, schedule::ring_minute_of(now));
}

void Run::ring(const BellPtr& bell, const schedule::LocalTime& now,
               const schedule::RingMinute& minute) {
  const std::string name = bell->name();
  const std::string path = bell->audio_file();
  last_ring_minute = minute;
  // Asked to ring: a restart within this minute does not ring it again.
  record_.rang(name, minute, now);
  window_.show_ringing(name);
  const std::int64_t minute_began = civil_micros(minute);
  // The file is read and played away from this thread. A bell that is not heard is
  // told, with why: a file gone (a USB stick taken out) as much as one that will not play.
  // The name and path are elided, as the list elides them, so that the box shows the why.
  const audio::PlayDone done = [this, name, path, minute_began](const audio::PlayResult& result) {
    using Kind = audio::PlayResult::Kind;
    if (result.kind == Kind::started) {
      log_.played(name, path, (civil_micros(clock_.now()) - minute_began) / 1000);
      if (bell_sounds_) bell_sounds_();
    }
    if (result.kind == Kind::replaced) {
      log_.not_played(name, path, "stopped before it began");
    }
    if (result.kind != Kind::failed && result.kind != Kind::missing) return;
    if (path.empty()) {
      log_.not_played(name, path, {});
      error_boxes_.sound_failed("Could not play the sound of " + tk::elide(name) +
                                " (no sound file is set)");
      return;
    }
    const std::string why = result.kind == Kind::missing
                                ? audio::kFileNotFound + audio::looked_in_text(result.looked_in)
                                : result.error;
    log_.not_played(name, path, why);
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
