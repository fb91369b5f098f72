#pragma once
// What stops the times typed into the settings window's rows from being taken: a time
// that cannot be read, a bell that ends before it starts, and bells that start in the
// same minute (only the first of them would ring). No widgets: the rows hand in their text.
#include <string>
#include <vector>

namespace editor {

// One bell as its row holds it.
struct TypedBell {
  int number = 0;  // its 1-based position, as the row shows it ("#4")
  std::string name, start, end;
  // Its own times are checked; a bell not checked (another row's, at a row's Save, as
  // the schedule holds it) takes part only in the same-minute check, as the other bell.
  bool checked = true;
};

struct BellProblems {
  // One line per problem: per checked bell its first, in row order, then each minute
  // that two or more bells start in, at least one of them checked.
  std::vector<std::string> lines;
  bool unreadable = false, reversed = false, same_minute = false;  // the kinds found
  bool empty() const { return lines.empty(); }
};

// named: a bell's own problem begins with the bell ("Bell #4 (Period 1): "), as where
// several rows are checked; a same-minute line always names every bell in it.
BellProblems bell_problems(const std::vector<TypedBell>& bells, bool named);

// The warning's text: the problems (the first 20, and as many as a message box shows,
// then "and N more"), a line of advice for each kind found, and the closing line.
std::string bell_problems_text(const BellProblems& problems, const std::string& closing);

// "Bell #4 (Period 1)", the name elided; "Bell #4" when it has none.
std::string bell_label(int number, const std::string& name);

// What is wrong with a bell's start and end time as typed ("Start time '8.3' is not a
// valid time.", "End time '07:29' is before start time '08:28'."), the start's first;
// empty when both can be read as times (schedule::time_text_from_typed), the end not
// before the start.
std::string time_problem(const std::string& start_time, const std::string& end_time);

// The stored HH:MM of a time typed so; the text itself when it cannot be read.
std::string stored_time(const std::string& typed);

// The advice lines of the warnings above.
inline constexpr const char* kTimeForm =
    "Enter times as HH:MM on the 24-hour clock, for example 07:50 or 13:30.";
inline constexpr const char* kOrderAdvice =
    "A bell ends in the minute it starts or later, on the same day.";
inline constexpr const char* kMinuteAdvice =
    "Only one bell rings in a minute: give each bell a start minute of its own.";
// At most this many problems are listed in one warning.
inline constexpr size_t kProblemsListed = 20;

}  // namespace editor
