// What the operator is told about the clock: bells a jump of it passed over, and a
// clock that no time server keeps in time.
#include <string_view>

#include "console/run.hpp"
#include "toolkit/text.hpp"

namespace console {

namespace {

// At most this many bells are named, however short their names.
constexpr size_t kMissedListed = 20;

size_t chars(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// A reading as the clock shows it, with its date when the jump crossed days.
std::string shown(const schedule::LocalTime& t, bool with_date) {
  return with_date ? t.hh_mm_ss() + " on " + t.long_date() : t.hh_mm_ss();
}

}  // namespace

void MissedBells::add(const schedule::LocalTime& jump_from, const schedule::LocalTime& jump_to,
                      const std::vector<schedule::SkippedBell>& missed, bool was_held) {
  if (jumps++ == 0) from = jump_from;
  held = held && was_held;
  to = jump_to;
  for (const schedule::SkippedBell& s : missed) {
    bool known = false;
    for (const schedule::SkippedBell& k : bells) known = known || (k.bell == s.bell && k.minute == s.minute);
    if (known) continue;
    if (bells.size() < kKept) {
      bells.push_back(s);
    } else {
      ++more;
    }
  }
}

namespace {

std::string bells_listed(std::string text, const std::vector<schedule::SkippedBell>& missed,
                         size_t more) {
  // Room kept for the last line, "and N more", so the box shows it whole.
  const size_t room = tk::kMessageChars - chars("\nand 4294967295 more");
  size_t listed = 0;
  for (const schedule::SkippedBell& s : missed) {
    if (listed == kMissedListed) break;
    const std::string line = "\n" + tk::elide(s.bell->time()) + " " + tk::elide(s.bell->name());
    const bool last = listed + 1 == missed.size() && more == 0;
    if (chars(text) + chars(line) > (last ? tk::kMessageChars : room)) break;
    text += line;
    ++listed;
  }
  const size_t unlisted = missed.size() - listed + more;
  if (unlisted > 0) text += "\nand " + std::to_string(unlisted) + " more";
  return text;
}

}  // namespace

std::string missed_bells_text(const schedule::LocalTime& from, const schedule::LocalTime& to,
                              const std::vector<schedule::SkippedBell>& missed) {
  const bool dates = from.year != to.year || from.month != to.month || from.day != to.day;
  return bells_listed("The computer's clock jumped from " + shown(from, dates) + " to " +
                          shown(to, dates) + ", so these bells did not ring:",
                      missed, 0);
}

std::string missed_bells_text(const MissedBells& missed) {
  const schedule::LocalTime& from = missed.from;
  const schedule::LocalTime& to = missed.to;
  const bool dates = from.year != to.year || from.month != to.month || from.day != to.day;
  // A gap the monotonic clock saw too is no jump of the clock: the program was held.
  const std::string jumped =
      missed.held ? "Tolvane was held up from " + shown(from, dates) + " to " + shown(to, dates) +
                        " (the computer did not let it run)"
      : missed.jumps <= 1 ? "The computer's clock jumped from " + shown(from, dates) + " to " +
                                shown(to, dates)
                          : "The computer's clock jumped " + std::to_string(missed.jumps) +
                                " times between " + shown(from, dates) + " and " + shown(to, dates);
  return bells_listed(jumped + ", so these bells did not ring:", missed.bells, missed.more);
}

std::string clock_sync_text(sys::ClockSync sync) {
  const std::string follows =
      "Bells follow this computer's clock, which is not kept in time by a time server: ";
  const std::string turn_on =
      "\n\nTo turn time synchronisation on, run as root:\ntimedatectl set-ntp true\n\n"
      "The schedule runs all the same.";
  switch (sync) {
    case sys::ClockSync::off:
      return follows + "time synchronisation is off." + turn_on;
    case sys::ClockSync::not_yet_synchronised:
      return follows +
             "time synchronisation is on, but the clock has not been synchronised yet. Check "
             "that this computer can reach a time server." +
             turn_on;
    case sys::ClockSync::synchronised:
    case sys::ClockSync::unknown:
      break;
  }
  return {};
}

}  // namespace console
