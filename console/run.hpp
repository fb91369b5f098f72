#pragma once
// The run: START and STOP, the clock tick and the highlight cycle, the due rule and
// the ring guard, jumps of the clock and the bells they passed over, the bells missed
// while Tolvane was not running, and the record in the settings file of whether the
// bells ring. It owns the run state; it reads the schedule, shows what happens in the
// main window, writes each event to the bell log and keeps the record of the last run
// up to date (store/bell_log.hpp, store/run_record.hpp).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_output.hpp"
#include "console/main_window.hpp"
#include "console/status_line.hpp"
#include "schedule/bell.hpp"
#include "schedule/clock.hpp"
#include "schedule/clock_jump.hpp"
#include "schedule/downtime.hpp"
#include "schedule/timing.hpp"
#include "store/bell_log.hpp"
#include "store/run_record.hpp"
#include "store/settings_store.hpp"
#include "system/clock_sync.hpp"
#include "system/sleep_inhibitor.hpp"
#include "toolkit/dialogs.hpp"
#include "toolkit/interp.hpp"
#include "toolkit/timer_group.hpp"
#include "ui/error_boxes.hpp"

namespace console {

// The bells that jumps of the clock passed over, gathered while their box waits or is
// open: the first jump's start, the last one's end, and a bounded list of the bells.
struct MissedBells {
  schedule::LocalTime from, to;
  std::vector<schedule::SkippedBell> bells;  // at most kKept, each bell and minute once
  std::size_t more = 0;                      // missed beyond those kept
  int jumps = 0;
  // Every gap was a hold of the program, not a jump of its clock.
  bool held = true;
  static constexpr std::size_t kKept = 100;
  void add(const schedule::LocalTime& jump_from, const schedule::LocalTime& jump_to,
           const std::vector<schedule::SkippedBell>& missed, bool was_held = false);
};

// The "Missed Bells" box's text: the clock jumped from `from` to `to`, and these
// bells did not ring (each elided as the list elides, at most the first 20 and as
// many as the box shows, then how many more).
std::string missed_bells_text(const schedule::LocalTime& from, const schedule::LocalTime& to,
                              const std::vector<schedule::SkippedBell>& missed);
// The same for the bells of one or more jumps.
std::string missed_bells_text(const MissedBells& missed);
// The "Clock Not Synchronised" box's text, for a clock not kept in time; empty otherwise.
std::string clock_sync_text(sys::ClockSync sync);
// How long after START a clock that is to be synchronised, and is not yet, is asked about
// again before the operator is told.
inline constexpr int kClockSyncGraceMs = 3 * 60 * 1000;
// While no sound output is found, how often it is looked for again.
inline constexpr int kOutputRecheckMs = 5000;
// A gap between two bell checks that the monotonic clock saw too, give or take this, was
// the program held (busy, or stopped by the system), not the wall clock moved.
inline constexpr int kHeldToleranceMs = 2000;

class Run {
 public:
  // What the run reaches.
  struct Parts {
    tk::Interp& tk;
    schedule::Clock& clock;
    tk::TimerGroup& timers;
    tk::Dialogs& dialogs;
    audio::AudioOutput& audio;
    sys::SleepInhibitor& sleep;        // held from START to STOP
    sys::ClockSyncCheck& clock_sync;   // asked at START
    store::SettingsStore& store;       // where whether the bells ring is recorded
    store::BellLog& log;               // every START, STOP, ring, miss and jump
    store::RunRecord& record;          // when this run last ran, for the next start
    ui::ErrorBoxes& boxes;
    MainWindow& window;
    const schedule::Schedule& bells;   // the working schedule, read at every check
    // A bell's sound has begun: a test's sound has given way to it.
    std::function<void()> bell_sounds;
  };

  explicit Run(Parts parts);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // START; resumed: by the program itself at a start after an end nobody chose.
  void start_system(bool resumed = false);
  // STOP, and what else stops the bells (RESET); nothing is logged or recorded when they
  // were not running.
  void stop_system(store::StopCause cause = store::StopCause::stop_pressed);
  // The operator quits through the close button: the bells that ran end, and the next
  // start names none as missed.
  void quit();
  // A start that resumes ringing after an end nobody chose: the bells that came due
  // while Tolvane was down, by the record the last run left, handled as a forward jump of
  // the clock is (the latest within 5 minutes rings at once, the others are named in one
  // "Missed Bells" box and logged), then START.
  void resume(const std::optional<schedule::LastRun>& last);
  // The ring guard the last run left (a bell that rang in this minute before a restart),
  // taken unless this run has rung a bell since.
  void take_last_ring(const std::optional<schedule::RingMinute>& minute);
  // The clock tick and the highlight cycle; each re-arms itself.
  void update_clock();
  void animate_highlights();
  void check_bells();
  void ring_bell(const schedule::BellPtr& bell);
  // Rings a bell found due at now; the guard takes now's minute, not a later reading.
  void ring_bell(const schedule::BellPtr& bell, const schedule::LocalTime& now);

  // Timing rules on the working schedule at the clock's present time.
  // A bell's sound has been asked for and has not started yet (its file is being read):
  // nothing else may take the output from it.
  bool bell_pending() const { return bell_sound_ != 0; }
  // What the status line shows, read by tests.
  const RunStatus& status() const { return status_; }

  int get_current_bell_index() const;
  int get_next_bell_index() const;
  schedule::BellPtr get_next_bell() const;

  // Records in the settings file whether the bells ring, so that an end nobody chose (a
  // log-out, a power cut, a crash) rings again at the next start. Where it cannot be
  // written, the one box that says so ("Ringing Will Not Resume", "Ringing May Resume")
  // is shown in its turn, and then runs after it; otherwise then runs at once. Returns
  // whether it was written.
  bool record_ringing(bool ringing, std::function<void()> then = {});

  // The run state, read by the application and by tests.
  bool running = false;
  // The ring guard: the minute (date and HH:MM) of the last ring; unset at
  // start and by factory reset.
  std::optional<schedule::RingMinute> last_ring_minute;

 private:
  // What START asks away from the loop: the sound output and the clock's
  // synchronisation. An answer is shown only while that START's run goes on.
  void ask_at_start();
  // Rings the latest bell a forward jump of the clock passed over, and names the
  // others, when the clock moved from last_check_ to now; logs a jump or a step back.
  void after_clock_jump(const schedule::LocalTime& now, bool due_now);
  // Rings a bell at now as the bell of minute (the guard's value, the record's last
  // ring, and what its lateness is measured from).
  void ring(const schedule::BellPtr& bell, const schedule::LocalTime& now,
            const schedule::RingMinute& minute);
  // The bells a jump passed over join the "Missed Bells" box that waits or is open, or
  // the one box after it.
  void tell_missed(const schedule::LocalTime& from, const schedule::LocalTime& to,
                   const std::vector<schedule::SkippedBell>& missed, bool held);
  void queue_missed_box();

  // One bell's ringing, from its ring to the outcome of its sound.
  struct Ringing {
    std::string name, time;  // the bell's, as rung
    std::string file;        // its own sound file
    std::int64_t minute_began = 0;  // its minute, in civil microseconds: lateness counts from it
    std::uint64_t ring = 0;  // rings_ at its ring
    std::uint64_t run = 0;   // runs_ at its ring
  };
  // Plays path for the bell; own_failure says why its own sound did not play, when
  // this is the default bell sound in its place.
  struct OwnFailure {
    std::string box;     // "could not play {file} ({why})", as its box says it
    std::string logged;  // why, as the bell log says it
  };
  void play_for_bell(const Ringing& ringing, const std::string& path,
                     std::optional<OwnFailure> own_failure);
  void bell_outcome(const Ringing& ringing, const std::string& path,
                    const std::optional<OwnFailure>& own_failure, const audio::PlayResult& result);
  // The bell was not heard: why, after "was not heard: " in its box, and as the log says it.
  void not_heard(const Ringing& ringing, const std::string& why, const std::string& logged);
  // The status line as status_ says, and whether the ringing is still the latest.
  void show_status();
  bool latest(const Ringing& ringing) const {
    return running && ringing.run == runs_ && ringing.ring == rings_;
  }
  // No sound output: said on the status line, and looked for again until found.
  void lost_output();
  void recheck_output(std::uint64_t run);
  // The other bells that start in the minute the rung bell rang for are passed over, as
  // one bell rings in a minute: each is told once in this run, through the boxes of
  // sounds that could not play.
  void tell_passed_over(const schedule::BellPtr& rung, const schedule::LocalTime& now);
  // The bells so told, as name and HH:MM; emptied past a bound, to be told again.
  std::set<std::pair<std::string, std::string>> passed_over_told_;

  tk::Interp& tk_;
  schedule::Clock& clock_;
  tk::TimerGroup& timers_;
  tk::Dialogs& dialogs_;
  audio::AudioOutput& audio_;
  sys::SleepInhibitor& sleep_;
  sys::ClockSyncCheck& clock_sync_;
  store::SettingsStore& store_;
  store::BellLog& log_;
  store::RunRecord& record_;
  ui::ErrorBoxes& error_boxes_;
  MainWindow& window_;
  const schedule::Schedule& bells;
  std::function<void()> bell_sounds_;
  // The wall clock at the last bell check, or at START.
  std::optional<schedule::LocalTime> last_check_;
  std::int64_t last_check_steady_ = -1;  // the monotonic clock then
  std::uint64_t runs_ = 0;  // STARTs so far
  std::uint64_t rings_ = 0;  // bells rung so far
  RunStatus status_;
  // The bell's sound request not yet started; 0 when none.
  audio::SoundId bell_sound_ = 0;
  // The run whose output is being looked for again; 0 when none.
  std::uint64_t output_recheck_run_ = 0;
  // A "Missed Bells" box waits in the queue (its text is taken when it is shown), and
  // the bells that will be in it.
  bool missed_waiting_ = false;
  bool missed_open_ = false;
  MissedBells missed_;
  // False once the run is gone, for answers that may come after.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace console
