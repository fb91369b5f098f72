// How late the clock tick runs with and without a bell-log write each second, on the
// program's own event loop (Tcl's, with its monotonic timers and its loop posts) and its
// own writer thread. The tick is armed as the program arms it, for just after each whole
// second of the wall clock; each run lasts SECONDS seconds:
//   no log      the tick alone;
//   log         the tick, and a bell-log line appended each second through the writer;
//   on the loop the same append done on the loop's thread itself, as a write without
//               the writer would be: what the writer keeps from the clock.
// Prints, per run, how many ticks ran, how many seconds the clock never showed, and the
// ticks' lateness after the time each was due (median, 99th percentile, worst), and for the log
// runs how the writes went. Usage: tolvane-log-bench FOLDER [SECONDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/time.h>

#include "schedule/clock.hpp"
#include "store/bell_log.hpp"
#include "store/file_writer.hpp"
#include "toolkit/interp.hpp"
#include "toolkit/tcl_loop_post.hpp"
#include "toolkit/tcl_timers.hpp"

namespace {

enum class Mode { no_log, log, on_the_loop };

struct Figures {
  int ticks = 0;
  long long skipped = 0;  // seconds between ticks that no tick showed
  std::vector<double> late_ms;
  int written = 0, failed = 0, not_answering = 0, dropped = 0;
  int unfinished = 0;  // still queued or at work 10 s after the run
  std::string first_failure;
};

double now_s() {
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  return tv.tv_sec + tv.tv_usec / 1e6;
}

Figures run(tk::Interp& tk, Mode mode, const std::string& folder, int seconds) {
  tk::TclLoopPost loop(tk);
  tk::TclTimers timers(tk);
  store::FileWriter writer(loop, timers);
  store::BellLog log(writer, folder);
  schedule::SystemClock clock;
  Figures f;
  const double end = now_s() + seconds;
  long long last_second = -1;
  double planned = 0;     // when the first tick was armed to run
  long long previous = 0;  // the second the tick before showed
  bool done = false;
  std::function<void()> arm;
  std::function<void()> tick = [&] {
    const double t = now_s();
    const long long second = static_cast<long long>(t);
    if (last_second >= 0 && second > last_second + 1) f.skipped += second - last_second - 1;
    last_second = second;
    ++f.ticks;
    // After the first, each tick is due just after the second after the one before it
    // showed: a tick held by a write is as late as the hold, seconds not shown included.
    const double due = f.ticks == 1 ? planned
                                    : static_cast<double>(previous) + 1 + schedule::kTickAfterSecondMs / 1000.0;
    previous = second;
    f.late_ms.push_back((t - due) * 1000.0);
    const std::string event = "Bench tick " + std::to_string(f.ticks);
    if (mode == Mode::log) {
      writer.append(
          [&] {
            store::WriteJob job;
            job.path = log.path();
            job.text = store::log_line(store::system_stamp(), store::LogEvent::tested, event, "bench.mp3");
            job.older_path = log.older_path();
            job.max_bytes = store::kBellLogFileBytes;
            return job;
          }(),
          [&f](const store::WriteOutcome& o) {
            using Kind = store::WriteOutcome::Kind;
            if (o.kind == Kind::written) ++f.written;
            if (o.kind == Kind::not_answering) ++f.not_answering;
            if (o.kind == Kind::dropped) ++f.dropped;
            if (o.kind == Kind::failed && f.failed++ == 0) f.first_failure = o.error;
          });
    } else if (mode == Mode::on_the_loop) {
      store::WriteJob job;
      job.path = log.path();
      job.text = store::log_line(store::system_stamp(), store::LogEvent::tested, event, "bench.mp3");
      const std::string error = store::perform_write(job);
      if (error.empty()) {
        ++f.written;
      } else if (f.failed++ == 0) {
        f.first_failure = error;
      }
    }
    if (t >= end) {
      done = true;
      return;
    }
    arm();
  };
  arm = [&] {
    const int ms = schedule::ms_to_next_tick(clock.now());
    planned = now_s() + ms / 1000.0;
    timers.after(ms, tick);
  };
  arm();
  while (!done) tk.process_one_event(true);
  // The writes still queued (a slow folder) are waited for a little, as at the end of the
  // program; what has not answered by then is reported as not done.
  writer.wait_idle(10000);
  for (int i = 0; i < 50; ++i) tk.process_one_event(false);
  f.unfinished = static_cast<int>(writer.jobs());
  return f;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

void print(const char* label, const Figures& f, bool writes) {
  std::printf("%-12s ticks %4d  seconds not shown %3lld  late ms: median %7.1f  p99 %7.1f  worst %7.1f",
              label, f.ticks, f.skipped, percentile(f.late_ms, 0.5), percentile(f.late_ms, 0.99),
              percentile(f.late_ms, 1.0));
  if (writes) {
    std::printf("  | written %d, not answering %d, dropped %d, failed %d, unfinished %d", f.written,
                f.not_answering, f.dropped, f.failed, f.unfinished);
  }
  std::printf("\n");
  if (!f.first_failure.empty()) std::printf("             first failure: %s\n", f.first_failure.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [SECONDS]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
  tk::Interp tk;
  tk.call({"wm", "withdraw", "."});
  std::printf("the writer alone, %d s a run, log in %s\n",
              seconds, folder.c_str());
  print("no log", run(tk, Mode::no_log, folder, seconds), false);
  print("log", run(tk, Mode::log, folder, seconds), true);
  print("on the loop", run(tk, Mode::on_the_loop, folder, seconds), true);
  return 0;
}
