#pragma once
// The real application object in a real Tk interpreter, with a hand-driven
// clock and timers, scripted message boxes and a recording audio output.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/tolvane.hpp"
#include "support/fake_time.hpp"
#include "support/manual_loop.hpp"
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

// Whether a box is the "Save Error" of a change that stays in use for this run: its text
// begins with in_use (what is in use, that it was not saved, and "Failed to save
// settings: ") and the reason follows.
::testing::AssertionResult is_save_error(const AskedBox& box, const std::string& in_use);

// The cells of a settings window's editor row, by grid row and column.
namespace editor_row {
struct Cell {
  int row, column;
};
inline constexpr Cell kNumber{0, 0}, kName{0, 2}, kStart{0, 4}, kEnd{0, 6}, kType{1, 2},
    kAudio{1, 4}, kUpload{1, 6}, kSave{0, 7}, kDelete{1, 7};
}  // namespace editor_row

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Constructs the application, and runs the loop until the record of the last run has
  // been read; write a settings file (and a record) into dir first to load one.
  void start_app();
  // Waits until every write asked of the writer is on the disk and its outcome has been
  // handed to the application (the trouble boxes come from those outcomes).
  void settle_files();
  std::filesystem::path log_path() const { return dir / store::kBellLogFileName; }
  std::filesystem::path record_path() const { return dir / store::kRunRecordFileName; }
  // The next start is a first one: the record of the last run goes, once written.
  void forget_last_run();
  // Makes dir the working directory, where relative sound files are looked for, until the
  // test ends.
  void work_in_dir();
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
  // Replaces an entry's text, as typing over it leaves it.
  void type_into(const tk::Widget& entry, const std::string& value) const;
  // The widget in a cell of the open settings window's editor row (a test failure when
  // there is no such row or cell), and typing into it.
  tk::Widget cell(size_t row, editor_row::Cell c) const;
  void type_into(size_t row, editor_row::Cell c, const std::string& value) const;
  // The texts of the notices shown now, oldest first; and each after its notice's
  // colour ("#00d98e ✓ Audio file updated!").
  std::vector<std::string> notice_texts() const;
  std::vector<std::string> coloured_notices() const;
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
  // Clock ticks pending, asked in the first half of a second: a tick is then due just
  // after the next whole second, while the highlight cycle (on the half seconds) is due
  // within this one.
  size_t armed_ticks() const;
  // Writes everything in memory to the settings file as the operator does: with Update
  // Name in the settings window (opened for it when none is open), which takes the name
  // shown there, the one in memory, and writes the whole schedule with it. True when no
  // "Save Error" box came.
  bool save_with_update_name();
  // Handles pending Tk events (layout, mapping) without moving the fake clock.
  void settle() const { interp->update(); }
  // Handles Tk events until the condition holds or a generous deadline passes; for
  // what the X server reports in its own time (a window becoming visible, focus).
  bool settle_until(const std::function<bool()>& condition) const;

  TempDir dir;
  std::unique_ptr<tk::Interp> interp;
  FakeTime time;
  ScriptedDialogs dialogs;
  // The folder of the USB stick mounted now, as the application is told it; empty: none.
  std::string removable_medium;
  RecordingAudio audio;
  RecordingInhibitor sleep;
  ScriptedClockSync clock_sync;
  // The scale the application is built at (set it, and adopt it, before start_app).
  tk::Scale scale;
  // The answers of the threads that read and write the program's own files come back
  // only when a test runs this loop (settle_files, start_app).
  ManualLoop loop;
  // The writer's limits: a write is called "not answering" only past answer_ms of the
  // fake clock, which the tests' long runs of the clock never reach unless set lower.
  store::WriterLimits writer_limits{1'000'000'000};
  // How the writer's thread does each job (a test may hold it, as a share that stops answering).
  store::FileWriter::Perform writer_perform = store::perform_write;
  std::unique_ptr<store::FileWriter> writer;
  // Set: the settings file is written through the writer too, and a save waits for it
  // with wait_for_write; otherwise on the test's thread.
  bool settings_through_writer = false;
  store::SettingsStore::Wait wait_for_write;
  std::unique_ptr<console::Tolvane> app;

 private:
  std::optional<std::filesystem::path> old_cwd_;  // to go back to, once work_in_dir ran
};

}  // namespace testing_support
