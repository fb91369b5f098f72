#pragma once
// The real application object in a real Tk interpreter, with a hand-driven
// clock and timers, scripted message boxes and a recording audio output.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "console/tolvane.hpp"
#include "support/fake_time.hpp"
#include "support/recording_audio.hpp"
#include "support/recording_inhibitor.hpp"
#include "support/scripted_clock_sync.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/temp_dir.hpp"

namespace schedule {
inline void PrintTo(const RingMinute& m, std::ostream* os) {
  *os << m.year << "-" << m.month << "-" << m.day << " " << m.hh_mm;
}
}  // namespace schedule

namespace testing_support {

// The ring guard's value for a ring at hh_mm on the fake clock's first day.
inline schedule::RingMinute rung_at(const std::string& hh_mm) {
  return schedule::RingMinute{2026, 3, 2, hh_mm};
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Constructs the application; write a settings file into dir first to load one.
  void start_app();
  std::filesystem::path settings_path() const { return dir / schedule::kSettingsFileName; }
  std::filesystem::path password_path() const { return dir / password::kPasswordFileName; }

  // Widget helpers.
  std::string text(const tk::Widget& w) const { return w.cget("-text"); }
  std::string option(const tk::Widget& w, const char* name) const { return w.cget(name); }
  void press(const tk::Widget& button) const { button.call("invoke"); }
  bool exists(const std::string& path) const;
  // All widget paths below (and including) a window, depth first in creation order.
  std::vector<std::string> descendants(const std::string& path) const;
  // The button under a window whose text is exactly this (a test failure when there is none).
  tk::Widget button(const tk::Widget& window, const std::string& label) const;
  // Top-level windows (other than ".") whose title is the given text.
  std::vector<tk::Widget> toplevels_titled(const std::string& title) const;
  // A scrolling list's rows stand as "pack -fill x -padx P -pady Q" set them in a
  // frame of natural width: each row its own window item on the canvas, top to
  // bottom in order, padx from the left, pady above and below each, all as wide as
  // the widest asks; the scroll region is that frame. Returns the region's height.
  int expect_stacked(const tk::Widget& canvas, const std::vector<std::string>& rows, int padx,
                     int pady) const;
  // Rows in the canvas's view are mapped, and every mapped row is where that
  // layout puts it on screen. Returns how many rows are in view.
  int expect_stacked_rows_drawn(const tk::Widget& canvas, const std::vector<std::string>& rows,
                                int padx, int pady) const;
  // Handles pending Tk events (layout, mapping) without moving the fake clock.
  void settle() const { interp->update(); }
  // Handles Tk events until the condition holds or a generous deadline passes; for
  // what the X server reports in its own time (a window becoming visible, focus).
  bool settle_until(const std::function<bool()>& condition) const;

  TempDir dir;
  std::unique_ptr<tk::Interp> interp;
  FakeTime time;
  ScriptedDialogs dialogs;
  RecordingAudio audio;
  RecordingInhibitor sleep;
  ScriptedClockSync clock_sync;
  std::unique_ptr<console::Tolvane> app;
};

}  // namespace testing_support
