#pragma once
// One settings window: its name entry, its list canvas and the editor rows it
// shows. The application makes one with the window and drops it when the
// window is destroyed, so nothing outlives the widgets it names.
#include <string>
#include <vector>

#include "schedule/bell.hpp"
#include "toolkit/row_stack.hpp"
#include "toolkit/widget.hpp"

namespace console {

class SettingsWindow {
 public:
  // One editor row: the record it edits, the fields its Save reads, and its audio label.
  struct Row {
    schedule::BellPtr bell;
    tk::Widget name, start, end, type;
    tk::Widget audio;
  };

  explicit SettingsWindow(tk::Widget window) : window(std::move(window)) {}

  bool exists() const { return window.exists(); }
  // The school name as Update Name takes it: the entry's text less surrounding white space.
  std::string typed_school_name() const;
  // Whether a field holds text that its button has not taken into the school
  // name or the row's record.
  bool has_untaken_text(const std::string& school_name) const;

  tk::Widget window;
  tk::Widget name_entry;
  tk::Widget canvas;  // the rows' list
  tk::RowStack row_stack;
  std::vector<Row> rows;  // in the order shown
};

// The text less leading and trailing white space.
std::string trimmed(const std::string& text);

// What is wrong with a bell's start and end time as typed ("Start time '8.3' is
// not a valid time."), the start's first; empty when both can be read as times
// (schedule::time_text_from_typed).
std::string time_problem(const std::string& start_time, const std::string& end_time);
// The stored HH:MM of a time typed so; the text itself when it cannot be read.
std::string stored_time(const std::string& typed);
// The row shows its record's start and end as stored, in place of the typed
// text they were taken from ("8.30" becomes "08:30").
void show_stored_times(const SettingsWindow::Row& row);
// The line that tells how a time is written, for the warnings above.
inline constexpr const char* kTimeForm =
    "Enter times as HH:MM on the 24-hour clock, for example 07:50 or 13:30.";

}  // namespace console
