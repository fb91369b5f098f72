#include "schedule/downtime.hpp"

#include <string_view>

namespace schedule {

namespace {

size_t chars(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// The text itself, or its first max_chars - 1 characters and "…" (as a label shows it).
std::string cut(std::string_view utf8, size_t max_chars) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    if (n == max_chars - 1 && chars(utf8.substr(i)) > 1) return std::string(utf8.substr(0, i)) + "\xE2\x80\xA6";
    ++n;
  }
  return std::string(utf8);
}

// The first moment of a civil minute (clock_jump.hpp), as the wall clock shows it.
LocalTime start_of_minute(std::int64_t minute) {
  const RingMinute m = ring_minute_at(minute);
  LocalTime t;
  t.year = m.year;
  t.month = m.month;
  t.day = m.day;
  t.hour = (m.hh_mm[0] - '0') * 10 + (m.hh_mm[1] - '0');
  t.minute = (m.hh_mm[3] - '0') * 10 + (m.hh_mm[4] - '0');
  return t;
}

std::string shown(const LocalTime& t, bool with_date) {
  return with_date ? t.hh_mm() + " on " + t.long_date() : t.hh_mm();
}

}  // namespace

Downtime missed_while_down(const Schedule& bells, const std::optional<LastRun>& last,
                           const LocalTime& now) {
  Downtime down;
  down.to = now;
  if (!last || !last->bells_running) return down;
  down.from = last->seen;
  // Today's bells only: the span starts no earlier than the minute before midnight, so
  // that a bell at 00:00 is one of them.
  LocalTime midnight = now;
  midnight.hour = midnight.minute = midnight.second = midnight.microsecond = 0;
  const std::int64_t day_start = civil_minute(midnight);
  LocalTime span_from = last->seen;
  if (civil_minute(span_from) < day_start - 1) span_from = start_of_minute(day_start - 1);
  const bool due_now = due_bell(bells, now, last->last_ring) != nullptr;
  ClockJump jump = clock_jump(bells, span_from, now, last->last_ring, due_now);
  down.ring_now = std::move(jump.ring_late);
  down.ring_now_minute = std::move(jump.ring_late_minute);
  down.missed = std::move(jump.missed);
  return down;
}

std::string missed_list_text(const std::string& heading, const std::vector<SkippedBell>& missed) {
  std::string text = heading;
  // Room kept for the last line, "and N more", so the box shows it whole.
  const size_t room = kBoxChars - chars("\nand 4294967295 more");
  size_t listed = 0;
  for (const SkippedBell& s : missed) {
    if (listed == kMissedNamed) break;
    const std::string line = "\n" + cut(s.bell->time(), kShownChars) + " " + cut(s.bell->name(), kShownChars);
    const bool last = listed + 1 == missed.size();
    if (chars(text) + chars(line) > (last ? kBoxChars : room)) break;
    text += line;
    ++listed;
  }
  if (listed < missed.size()) text += "\nand " + std::to_string(missed.size() - listed) + " more";
  return text;
}

std::string not_running_text(const Downtime& down) {
  const bool dates =
      down.from.year != down.to.year || down.from.month != down.to.month || down.from.day != down.to.day;
  return missed_list_text("Tolvane was not running from " + shown(down.from, dates) + " to " +
                              shown(down.to, dates) + ", so these bells did not ring:",
                          down.missed);
}

}  // namespace schedule
