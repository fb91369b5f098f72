#pragma once
// The bell log, "bell_log.txt" beside the settings file: plain UTF-8, one line per event,
// appended through the file writer, never on the loop's thread:
//
//   YYYY-MM-DD HH:MM:SS±hhmm <TAB> Event <TAB> bell name <TAB> detail
//
// in local time with its offset from UTC. Tabs and line breaks inside a name or a detail
// become spaces, and what is not valid UTF-8 becomes U+FFFD, so that every line reads
// back as the four fields it was written as. Past kBellLogFileBytes the older lines move
// to "bell_log.1.txt" (which replaces the one before), so the two files never hold more
// than twice that, the newest lines always kept.
//
// And the reader: both files' text parsed into entries, for the last days' view.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schedule/clock.hpp"
#include "store/bounded_read.hpp"
#include "store/file_writer.hpp"
#include "store/off_loop.hpp"

namespace store {

inline constexpr const char* kBellLogFileName = "bell_log.txt";
inline constexpr const char* kOlderBellLogFileName = "bell_log.1.txt";
// Each of the two files holds at most this much.
inline constexpr std::size_t kBellLogFileBytes = 1u << 20;
// A name or a detail is cut to this many characters (a name can be any length), so that
// no event takes more than a small part of the log.
inline constexpr std::size_t kLogFieldChars = 500;

enum class LogEvent { started, stopped, played, not_played, missed, tested, clock, log };
// The event's word in the log: "Started", "Not played", ... ("Log": the log's own notes).
const char* event_text(LogEvent event);

// A reading of the wall clock with the zone's offset from UTC at that moment.
struct Stamp {
  schedule::LocalTime time;
  int utc_offset_minutes = 0;  // east of UTC positive: +0100 is 60
};
// The system's local time now.
Stamp system_stamp();
// The system zone's offset from UTC at a local time (at a time that occurs twice, when
// the clocks go back, the first).
int utc_offset_minutes_at(const schedule::LocalTime& local);
// "2026-03-02 07:27:00+0100".
std::string stamp_text(const Stamp& stamp);
// A stamp_text read back (the weekday worked out); nothing when the text has not that
// form or a field is out of its range.
std::optional<Stamp> parse_stamp_text(std::string_view text);

// A name or detail as a field of a line: tabs and line breaks as spaces, valid UTF-8,
// at most kLogFieldChars characters (then "…").
std::string log_field(std::string_view text);
// One line of the log, with its line break.
std::string log_line(const Stamp& stamp, LogEvent event, std::string_view name,
                     std::string_view detail);

// The details of each event, worded once for every caller.
enum class StopCause { stop_pressed, reset, quit };
enum class MissCause { clock_jumped, not_running };
std::string started_detail(bool resumed);  // "START pressed", "resumed after a restart"
std::string stopped_detail(StopCause cause);
// The file, and how late when more than a second after the bell's minute began.
// silent: the sound played is silent throughout, so nobody heard it.
std::string played_detail(std::string_view file, std::int64_t late_ms, bool silent = false);
std::string not_played_detail(std::string_view file, std::string_view reason);
std::string missed_detail(std::string_view due_hh_mm, MissCause cause);
// "jumped from 07:25:00 to 07:31:00"; each reading with its date when the two differ in it.
std::string clock_jumped_detail(const schedule::LocalTime& from, const schedule::LocalTime& to);
std::string clock_set_back_detail(const schedule::LocalTime& from, const schedule::LocalTime& to);
inline constexpr const char* kClockNotSynchronised = "not synchronised";
// The note written where appends were lost while the folder did not answer.
std::string dropped_note(std::size_t dropped);

// Appends events to the log through the writer, and says when the log cannot be written:
// once, until a write works again.
class BellLog {
 public:
  using Now = std::function<Stamp()>;
  // why: one line, the file named ("Cannot open /x/bell_log.txt: Read-only file system").
  using Failing = WriteTrouble::Failing;

  // The log lives in folder; writer must outlive this.
  BellLog(FileWriter& writer, const std::filesystem::path& folder, Now now = system_stamp);
  BellLog(const BellLog&) = delete;
  BellLog& operator=(const BellLog&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& older_path() const { return older_path_; }

  // failing runs when a write fails or does not answer while the log was working;
  // working (may be empty) when a write succeeds again after that.
  void on_trouble(Failing failing, std::function<void()> working = {}) {
    trouble_.on_trouble(std::move(failing), std::move(working));
  }
  // A write has failed or not answered, and none has worked since.
  bool failing() const { return trouble_.failing(); }

  void write(LogEvent event, std::string_view name, std::string_view detail);
  void started(bool resumed) { write(LogEvent::started, {}, started_detail(resumed)); }
  void stopped(StopCause cause) { write(LogEvent::stopped, {}, stopped_detail(cause)); }
  void played(std::string_view name, std::string_view file, std::int64_t late_ms,
              bool silent = false) {
    write(LogEvent::played, name, played_detail(file, late_ms, silent));
  }
  void not_played(std::string_view name, std::string_view file, std::string_view reason) {
    write(LogEvent::not_played, name, not_played_detail(file, reason));
  }
  void missed(std::string_view name, std::string_view due_hh_mm, MissCause cause) {
    write(LogEvent::missed, name, missed_detail(due_hh_mm, cause));
  }
  void tested(std::string_view name, std::string_view file) {
    write(LogEvent::tested, name, file);
  }
  void clock_jumped(const schedule::LocalTime& from, const schedule::LocalTime& to) {
    write(LogEvent::clock, {}, clock_jumped_detail(from, to));
  }
  void clock_set_back(const schedule::LocalTime& from, const schedule::LocalTime& to) {
    write(LogEvent::clock, {}, clock_set_back_detail(from, to));
  }
  void clock_not_synchronised() { write(LogEvent::clock, {}, kClockNotSynchronised); }

 private:
  void on_outcome(const WriteOutcome& outcome);

  FileWriter& writer_;
  std::filesystem::path path_, older_path_;
  Now now_;
  WriteTrouble trouble_;
  std::shared_ptr<BellLog*> self_;  // what the writer's answers reach this through
};

// ---- Reading ----

struct LogEntry {
  int year = 0, month = 0, day = 0;
  std::string time;    // "07:27:00"
  std::string offset;  // "+0100"
  std::string event;   // as written: "Played", "Not played", ...
  std::string name, detail;
  // The view shows these in the warning colour: a bell that was not heard.
  bool warns() const { return event == "Not played" || event == "Missed"; }
};

// The lines of a log's text that have the log's form, in the order written. A line
// that does not (cut short by a power cut, edited by hand) is passed over.
std::vector<LogEntry> parse_log(std::string_view text);

struct LogDay {
  int year = 0, month = 0, day = 0;
  std::string heading;            // "Monday, March 02, 2026"
  std::vector<LogEntry> entries;  // newest first
};

struct LogView {
  std::filesystem::path path, older_path;  // shown for whoever supports the PC
  std::vector<LogDay> days;                // newest first
  std::size_t left_out = 0;  // events of those days past max_entries, the oldest
  std::string error;         // why the log could not be read; empty when it was
};

inline constexpr int kLogViewDays = 7;
// The view shows at most this many events (the newest), so that it builds quickly.
inline constexpr std::size_t kLogViewEntries = 2000;

// The entries dated today or in the days_back - 1 days before (or later than today: a
// clock that was set wrong), grouped by their day, newest first: days by date, and the
// events of a day in the reverse of the order written (the order they happened, even
// when the clock was set back between them).
LogView recent_days(const std::vector<LogEntry>& entries, const schedule::LocalTime& today,
                    int days_back = kLogViewDays, std::size_t max_entries = kLogViewEntries);

// Both files of the log in folder, read as any file Tolvane reads is (read_file_tail),
// older first: the entries, or why they could not be read. Waits on the disk: call it
// off the loop's thread.
struct LogRead {
  std::vector<LogEntry> entries;
  std::string error;
};
LogRead read_bell_log(const std::filesystem::path& path, const std::filesystem::path& older_path);

// Reads the log off the loop's thread, within kReadWithinMs, and answers with the view of
// the days up to today (as given when asked).
class BellLogReader {
 public:
  using Done = std::function<void(const LogView&)>;
  BellLogReader(tk::LoopPost& loop, tk::Timers& timers, const std::filesystem::path& folder,
                int within_ms = kReadWithinMs);
  void read(const schedule::LocalTime& today, Done done);
  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& older_path() const { return older_path_; }

 private:
  std::filesystem::path path_, older_path_;
  OffLoop<LogView> reads_;
};

}  // namespace store
