// Prints how long the list rebuild, a highlight cycle and opening and closing the
// settings window take at several schedule sizes, the same rebuild written as a plain Tk
// script (bench/plain_list.tcl, run by wish on the same display) beside it, and
// whether every row of the longest list is drawn where it belongs. Run through bench/run.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/tolvane.hpp"
#include "schedule/settings_file.hpp"
#include "store/settings_store.hpp"
#include "support/fake_time.hpp"
#include "support/manual_loop.hpp"
#include "support/recording_audio.hpp"
#include "support/recording_inhibitor.hpp"
#include "support/scripted_clock_sync.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/temp_dir.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The median and the fastest of several runs, in milliseconds. The machine may
// be shared: the fastest is the one least disturbed.
struct Times {
  double median, fastest;
};
Times times_ms(int runs, const std::function<void()>& fn) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    fn();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front()};
}
double median_ms(int runs, const std::function<void()>& fn) { return times_ms(runs, fn).median; }

schedule::Schedule schedule_of(int count) {
  schedule::Schedule bells;
  for (int i = 0; i < count; ++i) {
    int start = 6 * 60 + i % (17 * 60);
    char t[8], e[8];
    std::snprintf(t, sizeof t, "%02d:%02d", start / 60, start % 60);
    std::snprintf(e, sizeof e, "%02d:%02d", (start + 1) / 60, (start + 1) % 60);
    bells.push_back(std::make_shared<schedule::Bell>("Bell " + std::to_string(i + 1), t, e,
                                                     "bell.mp3", schedule::type_names()[i % 7]));
  }
  return bells;
}

// The plain script's rebuild times, or negative numbers if it failed.
Times plain_script_ms(int count, int runs) {
  const std::string command = "wish " TOLVANE_SOURCE_DIR "/bench/plain_list.tcl " +
                              std::to_string(count) + " " + std::to_string(runs);
  Times t{-1, -1};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return t;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::sscanf(line, "refresh_ms %lf %lf", &t.median, &t.fastest);
  }
  pclose(pipe);
  return t;
}

// The real application on a settings file of count bells, with the tests' stand-ins
// around it, started at 06:00:30 (before the day's first bell).
struct BenchApp {
  explicit BenchApp(int count) {
    if (!store::SettingsStore(dir / schedule::kSettingsFileName).save(schedule_of(count), "Bench").ok()) {
      std::fprintf(stderr, "cannot write the bench's settings file\n");
      std::exit(1);
    }
    time.set(6, 0, 30);
    app = std::make_unique<console::Tolvane>(
        console::Services{interp, time, time, dialogs, audio, sleep, clock_sync, loop, writer,
                          dir / schedule::kSettingsFileName, dir / "none.hash"});
  }

  testing_support::TempDir dir;
  tk::Interp interp;
  testing_support::FakeTime time;
  testing_support::ScriptedDialogs dialogs;
  testing_support::RecordingAudio audio;
  testing_support::RecordingInhibitor sleep;
  testing_support::ScriptedClockSync clock_sync;
  testing_support::ManualLoop loop;
  store::FileWriter writer{loop, time};
  std::unique_ptr<console::Tolvane> app;
};

int number(tk::Interp& tk, const tk::Words& words) { return std::stoi(tk.call(words)); }

// Scrolls the list to a fraction of its length and checks every row against the
// layout it should have (10 pixels at the sides, 5 above and below each row, all
// as wide as the widest): rows in view are mapped, and every mapped row is at its
// place on screen (one out of view may stay mapped, clipped by the canvas). Prints
// what it found.
bool check_placement(tk::Interp& tk, console::Tolvane& app, const char* where, double fraction) {
  const std::string canvas = app.bell_canvas.path();
  tk.call({canvas, "yview", "moveto", std::to_string(fraction)});
  tk.update();
  const int view_top = number(tk, {canvas, "canvasy", 0});
  const int view_height = number(tk, {"winfo", "height", canvas});
  const int canvas_y = number(tk, {"winfo", "rooty", canvas});
  const int canvas_x = number(tk, {"winfo", "rootx", canvas});
  int widest = 0;
  std::vector<int> heights;
  for (const tk::Widget& row : app.bell_frames) {
    widest = std::max(widest, number(tk, {"winfo", "reqwidth", row.path()}));
    heights.push_back(number(tk, {"winfo", "reqheight", row.path()}));
  }
  int top = 0, first = -1, last = -1, wrong = 0;
  for (size_t i = 0; i < app.bell_frames.size(); ++i) {
    const std::string& row = app.bell_frames[i].path();
    top += 5;
    const bool in_view = top < view_top + view_height && top + heights[i] > view_top;
    const bool mapped = tk.call({"winfo", "ismapped", row}) == "1";
    bool right = mapped || !in_view;
    if (in_view && first < 0) first = static_cast<int>(i);
    if (in_view) last = static_cast<int>(i);
    if (mapped) {
      right = right && number(tk, {"winfo", "rooty", row}) - canvas_y == top - view_top &&
              number(tk, {"winfo", "rootx", row}) - canvas_x == 10 &&
              number(tk, {"winfo", "width", row}) == widest &&
              number(tk, {"winfo", "height", row}) == heights[i];
    }
    if (!right && ++wrong <= 3) {
      std::printf("    row %zu is not where it belongs: %s, at %d,%d of %dx%d, not %d,%d of %dx%d\n",
                  i, mapped ? "mapped" : "not mapped",
                  number(tk, {"winfo", "rootx", row}) - canvas_x,
                  number(tk, {"winfo", "rooty", row}) - canvas_y,
                  number(tk, {"winfo", "width", row}), number(tk, {"winfo", "height", row}), 10,
                  top - view_top, widest, heights[i]);
    }
    top += heights[i] + 5;
  }
  const bool ok = wrong == 0 && first >= 0;
  std::printf("  %-6s rows %d-%d in view of %zu: %s\n", where, first, last, app.bell_frames.size(),
              ok ? "every row where it belongs" : "WRONG");
  return ok;
}

}  // namespace

// With arguments (BELLS [settings]), only that size's list rebuild (or the
// settings window), repeated, for a profiler.
int profile(int count, bool settings) {
  BenchApp bench(count);
  tk::Interp& interp = bench.interp;
  console::Tolvane& app = *bench.app;
  interp.update();
  double ms = median_ms(10, [&] {
    if (settings) {
      app.show_settings_window();
      interp.call({"update", "idletasks"});
      interp.call({"destroy", interp.call({"winfo", "toplevel", app.bell_settings_frame.path()})});
    } else {
      app.refresh_bell_list();
      interp.call({"update", "idletasks"});
    }
  });
  std::printf("%d bells: %s %.2f ms\n", count, settings ? "settings" : "refresh", ms);
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1) return profile(std::atoi(argv[1]), argc > 2);
  std::printf(
      "Milliseconds, median of several runs (fastest run in brackets). \"plain Tk\" is\n"
      "the same rebuild as a plain wish script; \"ratio\" is the program's time over it.\n");
  std::printf("%6s %18s %18s %12s %8s %8s %10s %10s\n", "bells", "refresh", "plain Tk", "ratio",
              "cycle", "moved", "settings", "closing");
  bool placed = true;
  for (int count : {17, 100, 1000, 5000}) {
    const int runs = count >= 5000 ? 5 : 11;
    BenchApp bench(count);
    tk::Interp& interp = bench.interp;
    testing_support::FakeTime& time = bench.time;
    console::Tolvane& app = *bench.app;
    interp.update();
    app.start_system();

    Times refresh = times_ms(runs, [&] {
      app.refresh_bell_list();
      interp.call({"update", "idletasks"});
    });
    interp.update();
    app.animate_highlights();
    interp.call({"update", "idletasks"});
    double same = median_ms(50, [&] { app.animate_highlights(); });
    // The marks move to other rows; the rows below them move with the new borders.
    int minute = 0;
    double moved = median_ms(20, [&] {
      minute = (minute + 1) % 60;
      time.set(6 + minute / 60, minute % 60, 30);
      app.animate_highlights();
      interp.call({"update", "idletasks"});
    });
    // Opening: built and laid out, ready to draw; closing: destroyed.
    std::vector<double> opens, closes;
    for (int i = 0; i < (count >= 5000 ? 1 : 3); ++i) {
      auto t0 = Clock::now();
      app.show_settings_window();
      interp.call({"update", "idletasks"});
      auto t1 = Clock::now();
      interp.call({"destroy", interp.call({"winfo", "toplevel", app.bell_settings_frame.path()})});
      auto t2 = Clock::now();
      opens.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      closes.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::sort(opens.begin(), opens.end());
    std::sort(closes.begin(), closes.end());
    const double settings = opens[opens.size() / 2], settings_close = closes[closes.size() / 2];
    const Times plain = plain_script_ms(count, runs);
    std::printf("%6d %8.1f (%7.1f) %8.1f (%7.1f) %4.2f (%4.2f) %8.3f %8.3f %10.1f %10.1f\n",
                count, refresh.median, refresh.fastest, plain.median, plain.fastest,
                plain.median > 0 ? refresh.median / plain.median : 0.0,
                plain.fastest > 0 ? refresh.fastest / plain.fastest : 0.0, same, moved, settings,
                settings_close);
    if (count == 5000) {
      std::printf("placement of a %d-bell list, highlights on:\n", count);
      placed = check_placement(interp, app, "top", 0.0) && placed;
      placed = check_placement(interp, app, "middle", 0.5) && placed;
      placed = check_placement(interp, app, "end", 1.0) && placed;
    }
  }
  return placed ? 0 : 1;
}
