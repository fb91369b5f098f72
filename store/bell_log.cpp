/*
 * Turns bell events into tab-separated lines handed to a file writer, and turns such files back
 * into entries grouped by day. On the writing side an event is stamped, its wording built, its
 * fields cleaned and cut, and the finished line queued; the outcome comes back later and updates
 * the trouble state. On the reading side the older file is parsed before the newer one, and the
 * day view walks the joined list backwards, so it depends on that order. Both sides share the
 * stamp format and the field cleaning, so a change to either affects logs already on disk.
 */
#include "store/bell_log.hpp"

#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <map>

#include "platform/utf8_text.hpp"
#include "store/bounded_read.hpp"

namespace store {

namespace {

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day comes last. For 2026-03-02: era 5, year of era 26, day of year 1, day of era 9497, giving
  // 730485 + 9497 - 719468 = 20514.
  y -= m <= 2 ? 1 : 0;
  // Division rounds towards zero, so a negative year is lowered by 399 first to round down.
  // January of year 0 becomes year -1, which gives era -1 and year of era 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Day 0 was a Thursday (4). The remainder lies between -6 and 6, and adding 11, which is 4 + 7,
// keeps days before 1970 from going negative. Day 20514 leaves 4, and 15 % 7 is 1, a Monday.
int weekday_of(std::int64_t days) { return static_cast<int>(((days % 7) + 11) % 7); }  // 0: Sunday

bool is_digits(std::string_view s, std::size_t from, std::size_t n) {
  if (from + n > s.size()) return false;
  for (std::size_t i = from; i < from + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// Checks nothing itself: is_digits must have accepted the same range first.
int number(std::string_view s, std::size_t from, std::size_t n) {
  int v = 0;
  for (std::size_t i = from; i < from + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

std::string date_time_text(const schedule::LocalTime& t, bool with_date) {
  if (!with_date) return t.hh_mm_ss();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d ", t.year, t.month, t.day);
  return buf + t.hh_mm_ss();
}

// Both readings get a date or neither does. A change from 23:59:50 to 00:00:10 over midnight would
// otherwise look like a step back within one day.
std::string span_text(const char* verb, const schedule::LocalTime& from, const schedule::LocalTime& to) {
  const bool dates = from.year != to.year || from.month != to.month || from.day != to.day;
  return std::string(verb) + " from " + date_time_text(from, dates) + " to " + date_time_text(to, dates);
}

}  // namespace

// These words are stored in the file, and LogEntry::warns compares the text read back with "Not
// played" and "Missed". Rewording one of those two here without the other ends the warning colour
// for it.
const char* event_text(LogEvent event) {
  switch (event) {
    case LogEvent::started: return "Started";
    case LogEvent::stopped: return "Stopped";
    case LogEvent::played: return "Played";
    case LogEvent::not_played: return "Not played";
    case LogEvent::missed: return "Missed";
    case LogEvent::tested: return "Tested";
    case LogEvent::clock: return "Clock";
    case LogEvent::log: return "Log";
  }
  return "Log";
}

Stamp system_stamp() {
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  const std::time_t secs = tv.tv_sec;
  std::tm tm{};
  localtime_r(&secs, &tm);
  // Time and offset come from the same tm, so they agree even when read right at a daylight saving
  // change. tm_gmtoff is in seconds.
  return {schedule::local_time_from(tm, static_cast<int>(tv.tv_usec)),
          static_cast<int>(tm.tm_gmtoff / 60)};
}

int utc_offset_minutes_at(const schedule::LocalTime& local) {
  std::tm tm{};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  // A negative value makes mktime work out for itself whether daylight saving applies at that
  // local time.
  tm.tm_isdst = -1;
  if (std::mktime(&tm) == static_cast<std::time_t>(-1)) return 0;
  return static_cast<int>(tm.tm_gmtoff / 60);
}

std::optional<Stamp> parse_stamp_text(std::string_view s) {
  // The length is tested first, which keeps every fixed index below inside the text.
  if (s.size() != 24 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' ||
      s[16] != ':' || (s[19] != '+' && s[19] != '-')) {
    return std::nullopt;
  }
  if (!is_digits(s, 0, 4) || !is_digits(s, 5, 2) || !is_digits(s, 8, 2) || !is_digits(s, 11, 2) ||
      !is_digits(s, 14, 2) || !is_digits(s, 17, 2) || !is_digits(s, 20, 4)) {
    return std::nullopt;
  }
  Stamp stamp;
  schedule::LocalTime& t = stamp.time;
  t.year = number(s, 0, 4);
  t.month = number(s, 5, 2);
  t.day = number(s, 8, 2);
  t.hour = number(s, 11, 2);
  t.minute = number(s, 14, 2);
  t.second = number(s, 17, 2);
  const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  const int month_days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month's range is tested before it serves as an index into month_days; the order of these
  // conditions matters.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > month_days[t.month - 1]) return std::nullopt;
  if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  const int offset_hours = number(s, 20, 2), offset_minutes = number(s, 22, 2);
  if (offset_hours > 23 || offset_minutes > 59) return std::nullopt;
  t.weekday = weekday_of(days_from_civil(t.year, t.month, t.day));
  // The sign covers hours and minutes together: "-0330" is -(3 * 60 + 30) = -210.
  stamp.utc_offset_minutes = (s[19] == '-' ? -1 : 1) * (offset_hours * 60 + offset_minutes);
  return stamp;
}

std::string stamp_text(const Stamp& stamp) {
  const schedule::LocalTime& t = stamp.time;
  const int offset = stamp.utc_offset_minutes;
  // Splitting the magnitude keeps the sign out of the minutes: -210 gives 3 and 30, written
  // "-0330". A negative remainder would break the 24-character form parse_stamp_text requires.
  const int magnitude = offset < 0 ? -offset : offset;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d%c%02d%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, offset < 0 ? '-' : '+', (magnitude / 60) % 100,
                magnitude % 60);
  return buf;
}

std::string log_field(std::string_view text) {
  std::string spaced(text);
  for (char& c : spaced) {
    // A tab left in a field would be taken for a field separator on reading, and a line feed would
    // end the line early.
    if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') c = ' ';
  }
  std::string clean = platform::printable_utf8(spaced);
  // Cut between characters: a character starts at every byte that is not 10xxxxxx.
  std::size_t chars = 0;
  for (std::size_t i = 0; i < clean.size(); ++i) {
    if ((static_cast<unsigned char>(clean[i]) & 0xC0) == 0x80) continue;
    if (++chars == kLogFieldChars) {
      // This character is the last one kept, unless more follow it.
      std::size_t end = i + 1;
      while (end < clean.size() && (static_cast<unsigned char>(clean[end]) & 0xC0) == 0x80) ++end;
      // Exactly 500 characters are returned whole. With 501 or more, the 500th gives way to the
      // ellipsis, so the result is still 500 characters long.
      if (end < clean.size()) return clean.substr(0, i) + "\xE2\x80\xA6";  // …
      break;
    }
  }
  return clean;
}

std::string log_line(const Stamp& stamp, LogEvent event, std::string_view name,
                     std::string_view detail) {
  return stamp_text(stamp) + "\t" + event_text(event) + "\t" + log_field(name) + "\t" +
         log_field(detail) + "\n";
}

std::string started_detail(bool resumed) {
  return resumed ? "resumed after a restart" : "START pressed";
}

std::string stopped_detail(StopCause cause) {
  switch (cause) {
    case StopCause::stop_pressed: return "STOP pressed";
    case StopCause::reset: return "RESET";
    case StopCause::quit: return "Tolvane quit";
  }
  return {};
}

std::string played_detail(std::string_view file, std::int64_t late_ms, bool silent) {
  std::string text(file);
  // Whole seconds are cut, not rounded: 1000 ms adds nothing, 1999 ms reads "1 second late" and
  // 2000 ms "2 seconds late".
  if (late_ms > 1000) {
    const std::int64_t s = late_ms / 1000;
    text += " (" + std::to_string(s) + (s == 1 ? " second" : " seconds") + " late)";
  }
  if (silent) text += " (the sound is silent)";
  return text;
}

std::string not_played_detail(std::string_view file, std::string_view reason) {
  // With no file set, a given reason is still added after the fixed wording.
  std::string text = file.empty() ? std::string("no sound file is set") : std::string(file);
  if (!reason.empty()) text += ": " + std::string(reason);
  return text;
}

std::string missed_detail(std::string_view due_hh_mm, MissCause cause) {
  return "due at " + std::string(due_hh_mm) + ": " +
         (cause == MissCause::clock_jumped ? "clock jumped" : "Tolvane was not running");
}

std::string clock_jumped_detail(const schedule::LocalTime& from, const schedule::LocalTime& to) {
  return span_text("jumped", from, to);
}

std::string clock_set_back_detail(const schedule::LocalTime& from, const schedule::LocalTime& to) {
  return span_text("set back", from, to);
}

std::string dropped_note(std::size_t dropped) {
  return std::to_string(dropped) + (dropped == 1 ? " event was" : " events were") +
         " not written here: the log's folder did not answer";
}

// ---- BellLog ----

BellLog::BellLog(FileWriter& writer, const std::filesystem::path& folder, Now now)
    : writer_(writer),
      path_(folder / kBellLogFileName),
      older_path_(folder / kOlderBellLogFileName),
      now_(std::move(now)),
      self_(std::make_shared<BellLog*>(this)) {}

void BellLog::write(LogEvent event, std::string_view name, std::string_view detail) {
  // Taken at the call, so the line carries the time of the event even if the writer gets to it
  // much later.
  const Stamp stamp = now_();
  WriteJob job;
  job.path = path_;
  job.text = log_line(stamp, event, name, detail);
  job.older_path = older_path_;
  job.max_bytes = kBellLogFileBytes;
  // Stamped as the first event written after the gap.
  job.gap_note = [stamp = stamp_text(stamp)](std::size_t dropped) {
    // Built without log_line but in the same form: the two tabs in a row are an empty bell name,
    // so parse_log reads the note as an ordinary entry.
    return stamp + "\t" + event_text(LogEvent::log) + "\t\t" + dropped_note(dropped) + "\n";
  };
  // An answer can arrive after this log is destroyed. self_ goes with it, lock then yields null
  // and the outcome is dropped. A locked pointer keeps only the holder alive, not the BellLog.
  std::weak_ptr<BellLog*> self = self_;
  writer_.append(std::move(job), [self](const WriteOutcome& outcome) {
    if (const std::shared_ptr<BellLog*> log = self.lock()) (*log)->on_outcome(outcome);
  });
}

void BellLog::on_outcome(const WriteOutcome& outcome) {
  trouble_.take(outcome, path_, writer_.limits().answer_ms);
}

// ---- Reading ----

std::vector<LogEntry> parse_log(std::string_view text) {
  std::vector<LogEntry> entries;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t eol = text.find('\n', at);
    // A last line without a line break is still tried; at then passes the end and the loop stops.
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(at, eol - at);
    at = eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t t1 = line.find('\t');
    if (t1 == std::string_view::npos) continue;
    const std::size_t t2 = line.find('\t', t1 + 1);
    if (t2 == std::string_view::npos) continue;
    // Only the first three tabs separate fields. Further ones, as in a line edited by hand, stay
    // in the detail, where log_field makes them spaces.
    const std::size_t t3 = line.find('\t', t2 + 1);
    if (t3 == std::string_view::npos) continue;
    const std::optional<Stamp> stamp = parse_stamp_text(line.substr(0, t1));
    if (!stamp) continue;
    LogEntry e;
    e.year = stamp->time.year;
    e.month = stamp->time.month;
    e.day = stamp->time.day;
    e.time = stamp->time.hh_mm_ss();
    // The stamp was accepted, so it has exactly 24 characters and the sign and four digits start
    // at 19.
    e.offset = std::string(line.substr(19, 5));
    e.event = log_field(line.substr(t1 + 1, t2 - t1 - 1));
    // An event word is required, while an empty name is normal: start, stop and clock events have
    // none.
    if (e.event.empty()) continue;
    e.name = log_field(line.substr(t2 + 1, t3 - t2 - 1));
    e.detail = log_field(line.substr(t3 + 1));
    entries.push_back(std::move(e));
  }
  return entries;
}

LogView recent_days(const std::vector<LogEntry>& entries, const schedule::LocalTime& today,
                    int days_back, std::size_t max_entries) {
  // Today counts as one of the days: with days_back 7 and today 20514, the first day shown is
  // 20508.
  const std::int64_t first_day = days_from_civil(today.year, today.month, today.day) - (days_back - 1);
  std::map<std::int64_t, LogDay, std::greater<>> days;
  LogView view;
  std::size_t shown = 0;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const std::int64_t d = days_from_civil(it->year, it->month, it->day);
    if (d < first_day) continue;
    // The walk goes on past the limit just to count. Entries from before first_day were skipped
    // above, so left_out covers the shown period alone.
    if (shown == max_entries) {
      ++view.left_out;
      continue;
    }
    ++shown;
    LogDay& day = days[d];
    // An empty heading marks a day that days[d] has just created, so the date and heading are
    // filled in once.
    if (day.heading.empty()) {
      day.year = it->year;
      day.month = it->month;
      day.day = it->day;
      schedule::LocalTime t;
      t.year = it->year;
      t.month = it->month;
      t.day = it->day;
      t.weekday = weekday_of(d);
      day.heading = t.long_date();
    }
    day.entries.push_back(*it);
  }
  // The map is ordered by descending day number, which puts the newest day first even if the
  // file's dates are out of order.
  for (auto& [d, day] : days) view.days.push_back(std::move(day));
  return view;
}

LogRead read_bell_log(const std::filesystem::path& path, const std::filesystem::path& older_path) {
  LogRead read;
  // Each file is kBellLogFileBytes at most once written here; one grown past it by other
  // means is read from its newest lines.
  for (const std::filesystem::path* p : {&older_path, &path}) {
    const ReadResult r = read_file_tail(*p, 2 * kBellLogFileBytes);
    if (r.status == ReadResult::Status::failed) {
      // The first error is kept and the other file is still read, so the result can hold both
      // entries and an error.
      if (read.error.empty()) read.error = r.error;
      continue;
    }
    // Not an error: until the log first outgrows its limit there is no older file.
    if (r.status == ReadResult::Status::missing) continue;
    std::vector<LogEntry> part = parse_log(r.text);
    read.entries.insert(read.entries.end(), std::make_move_iterator(part.begin()),
                        std::make_move_iterator(part.end()));
  }
  return read;
}

BellLogReader::BellLogReader(tk::LoopPost& loop, tk::Timers& timers,
                             const std::filesystem::path& folder, int within_ms)
    : path_(folder / kBellLogFileName),
      older_path_(folder / kOlderBellLogFileName),
      reads_(loop, timers, within_ms, [folder, within_ms](const std::string& why, bool timed_out) {
        LogView view;
        view.error = timed_out ? "its folder " + folder.string() + " did not answer within " +
                                     duration_text(within_ms)
                               : why;
        return view;
      }) {}

void BellLogReader::read(const schedule::LocalTime& today, Done done) {
  // The work runs off the loop's thread, so it gets its own copies of the paths and uses nothing
  // of this object.
  const std::filesystem::path path = path_, older = older_path_;
  reads_.request(
      [path, older, today] {
        const LogRead read = read_bell_log(path, older);
        LogView view = recent_days(read.entries, today);
        view.error = read.error;
        return view;
      },
      [path, older, done = std::move(done)](const LogView& answer) {
        LogView view = answer;
        // The paths are added here because neither the view built by the work nor the one the
        // constructor's function builds for a failure has them.
        view.path = path;
        view.older_path = older;
        if (done) done(view);
      });
}

}  // namespace store
