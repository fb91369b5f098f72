// Prints how long the list rebuild, a highlight cycle and opening the settings
// window take at several schedule sizes. Run through bench/run.
#include <chrono>
#include <cstdio>
#include <functional>

#include "console/tolvane.hpp"
#include "schedule/settings_file.hpp"
#include "support/fake_time.hpp"
#include "support/recording_audio.hpp"
#include "support/recording_inhibitor.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/temp_dir.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Median of several runs, in milliseconds.
double median_ms(int runs, const std::function<void()>& fn) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    fn();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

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

}  // namespace

int main() {
  std::printf("%8s %14s %16s %16s %16s\n", "bells", "refresh (ms)", "cycle same (ms)",
              "cycle moved (ms)", "settings (ms)");
  for (int count : {17, 100, 1000}) {
    testing_support::TempDir dir;
    schedule::SettingsFile(dir / schedule::kSettingsFileName).save(schedule_of(count), "Bench");
    tk::Interp interp;
    testing_support::FakeTime time;
    testing_support::ScriptedDialogs dialogs;
    testing_support::RecordingAudio audio;
    testing_support::RecordingInhibitor sleep;
    time.set(6, 0, 30);
    console::Tolvane app({interp, time, time, dialogs, audio, sleep, dir / schedule::kSettingsFileName,
                          dir / "none.hash"});
    interp.update();
    app.start_system();

    double refresh = median_ms(5, [&] {
      app.refresh_bell_list();
      interp.call({"update", "idletasks"});
    });
    app.animate_highlights();
    double same = median_ms(50, [&] { app.animate_highlights(); });
    int minute = 0;
    double moved = median_ms(50, [&] {
      minute = (minute + 1) % 60;
      time.set(6 + minute / 60, minute % 60, 30);
      app.animate_highlights();
    });
    double settings = median_ms(3, [&] {
      app.show_settings_window();
      interp.call({"update", "idletasks"});
      tk::Widget window(interp, interp.call({"winfo", "toplevel", app.bell_settings_frame.path()}));
      window.destroy();
    });
    std::printf("%8d %14.2f %16.3f %16.3f %16.2f\n", count, refresh, same, moved, settings);
  }
  return 0;
}
