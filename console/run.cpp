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
  status_ = RunStatus{};
  status_.running = true;
  show_status();
  record_ringing(true);
  const schedule::LocalTime now = clock_.now();
  log_.started(resumed);
  record_.started(now);
  // A jump of the clock from here to the first check is one the bells must answer for.
  last_check_ = now;
  last_check_steady_ = clock_.steady_ms();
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
    lost_output();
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
  status_ = RunStatus{};
  show_status();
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
  const std::int64_t steady = clock_.steady_ms();
  const std::int64_t from_steady = std::exchange(last_check_steady_, steady);
  if (!from) return;
  // The monotonic clock moved as much as the wall clock: the program was held, and its
  // clock did not jump.
  bool held = false;
  if (steady >= 0 && from_steady >= 0) {
    const std::int64_t wall_ms =
        ((schedule::civil_minute(now) - schedule::civil_minute(*from)) * 60 + now.second -
         from->second) * 1000 + (now.microsecond - from->microsecond) / 1000;
    const std::int64_t apart = wall_ms - (steady - from_steady);
    held = apart <= kHeldToleranceMs && apart >= -kHeldToleranceMs;
  }
  // Past at least one whole minute, bells may have been passed over; a step back is
  // logged too, as it may ring nothing for a while. A hold of the program is no jump.
  if (!held && schedule::civil_minute(now) - schedule::civil_minute(*from) >= 2) {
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
  if (!jump.missed.empty()) tell_missed(*from, now, jump.missed, held);
}

void Run::tell_missed(const schedule::LocalTime& from, const schedule::LocalTime& to,
                      const std::vector<schedule::SkippedBell>& missed, bool held) {
  // A clock that jumps again and again (a failing battery, repeated suspends) while
  // nobody is at the desk gives one box, not one a jump.
  missed_.add(from, to, missed, held);
  if (!missed_waiting_ && !missed_open_) queue_missed_box();
}

void Run::queue_missed_box() {
  missed_waiting_ = true;
  error_boxes_.show_later([this, alive = alive_] {
    if (!*alive) return;
    missed_waiting_ = false;
    const std::string text = missed_bells_text(missed_);
    missed_ = MissedBells{};
    missed_open_ = true;
    struct Closed {
      Run* run;
      std::shared_ptr<bool> alive;
      ~Closed() {
        if (!*alive) return;
        run->missed_open_ = false;
        // What was missed while it was open comes in the one box after it.
        if (run->missed_.jumps > 0) run->queue_missed_box();
      }
    } closed{this, alive};
    dialogs_.show_warning("Missed Bells", text);
  });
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
  last_ring_minute = minute;
  const Ringing ringing{bell->name(), bell->time(), bell->audio_file(), civil_micros(minute),
                        ++rings_, runs_};
  // Asked to ring: a restart within this minute does not ring it again.
  record_.rang(ringing.name, minute, now);
  // Shown as ringing at once; its sound's outcome, read away from this thread, may
  // change that to "not heard".
  status_.bell = ringing.name;
  status_.heard = true;
  show_status();
  if (ringing.file.empty()) {
    play_for_bell(ringing, schedule::kDefaultBellSound, OwnFailure{"no sound file is set", {}});
    return;
  }
  play_for_bell(ringing, ringing.file, std::nullopt);
}

void Run::play_for_bell(const Ringing& ringing, const std::string& path,
                        std::optional<OwnFailure> own_failure) {
  auto sound = std::make_shared<audio::SoundId>(0);
  const audio::PlayDone done = [this, ringing, path, own_failure,
                                sound](const audio::PlayResult& result) {
    // No longer waiting to start, unless a later request has taken its place.
    if (bell_sound_ == *sound) bell_sound_ = 0;
    bell_outcome(ringing, path, own_failure, result);
  };
  // Replaces whatever was asked before: a test's sound, or an earlier bell still read.
  *sound = audio_.play_file(path, tk_.while_alive(alive_, "sound", done));
  bell_sound_ = *sound;
}

void Run::bell_outcome(const Ringing& ringing, const std::string& path,
                       const std::optional<OwnFailure>& own_failure,
                       const audio::PlayResult& result) {
  using Kind = audio::PlayResult::Kind;
  const std::string file = tk::elide(path);
  const std::string bell = tk::elide(ringing.name) + " (" + tk::elide(ringing.time) + ")";
  switch (result.kind) {
    case Kind::started:
      log_.played(ringing.name, path, (civil_micros(clock_.now()) - ringing.minute_began) / 1000,
                  result.silent);
      if (bell_sounds_) bell_sounds_();
      // Heard on some output: a speaker is there again.
      if (status_.no_output) {
        status_.no_output = false;
        show_status();
      }
      if (own_failure) {
        error_boxes_.sound_failed(bell + " rang with the default bell sound, " + file + ": " +
                                  own_failure->box);
      }
      return;
    case Kind::replaced:
      return not_heard(ringing, "it was stopped before its sound began", "stopped before it began");
    case Kind::failed:
    case Kind::missing:
      break;
  }
  const std::string why = result.kind == Kind::missing
                              ? audio::kFileNotFound + audio::looked_in_text(result.looked_in)
                              : result.error;
  if (result.no_output) lost_output();
  if (own_failure) {
    return not_heard(ringing, own_failure->box + ", nor the default bell sound " + file +
                                  (why.empty() ? "" : " (" + why + ")"),
                     own_failure->logged);
  }
  const std::string failure = "could not play " + file + (why.empty() ? "" : " (" + why + ")");
  // A sound the school did not choose is better than silence at the end of a lesson; with
  // no output at all, or when this is the default sound, there is nothing else to try.
  if (!result.no_output && path != schedule::kDefaultBellSound) {
    play_for_bell(ringing, schedule::kDefaultBellSound, OwnFailure{failure, why});
    return;
  }
  not_heard(ringing, failure, why);
}

void Run::not_heard(const Ringing& ringing, const std::string& why, const std::string& logged) {
  log_.not_played(ringing.name, ringing.file, logged);
  error_boxes_.sound_failed(tk::elide(ringing.name) + " (" + tk::elide(ringing.time) +
                            ") was not heard: " + why);
  if (!latest(ringing)) return;
  status_.heard = false;
  show_status();
}

void Run::show_status() { window_.show_status(status_line(status_)); }

void Run::lost_output() {
  if (!running) return;
  if (!status_.no_output) {
    status_.no_output = true;
    show_status();
  }
  if (output_recheck_run_ == runs_) return;  // already looked for
  output_recheck_run_ = runs_;
  recheck_output(runs_);
}

void Run::recheck_output(std::uint64_t run) {
  // Looked for again on a timer, so that a speaker plugged in is said at once, not at
  // the next bell.
  timers_.after(kOutputRecheckMs, [this, run, alive = alive_] {
    if (!*alive || !running || runs_ != run) return;
    audio_.output_problem([this, run, alive](const std::string& problem) {
      if (!*alive || !running || runs_ != run) return;
      // Until found, or until a sound started meanwhile has shown there is one.
      if (!problem.empty() && status_.no_output) return recheck_output(run);
      output_recheck_run_ = 0;
      if (!problem.empty()) return;
      status_.no_output = false;
      show_status();
    });
  });
}

int Run::get_current_bell_index() const {
  return schedule::current_bell_index(bells, clock_.now());
}

int Run::get_next_bell_index() const { return schedule::next_bell_index(bells, clock_.now()); }

BellPtr Run::get_next_bell() const { return schedule::next_bell(bells, clock_.now()); }

// ---- The record of whether the bells ring ----

bool Run::record_ringing(bool ringing, std::function<void()> then) {
  // Written away from this thread: the clock and the bells go on while a folder is slow.
  auto known = std::make_shared<std::optional<bool>>();
  store_.record_ringing(ringing, [this, alive = alive_, ringing, known,
                                  then = std::move(then)](const store::Written& written) mutable {
    if (!*alive) return;
    *known = written.ok();
    if (written.ok()) {
      if (then) then();
      return;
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
  });
  // False also while the write is under way: its box, if any, follows.
  return known->value_or(false);
}

}  // namespace console
