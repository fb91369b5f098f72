/*
 * Asks timedated on a detached thread and gives the one answer to each callback waiting when it
 * arrives. The first callback in an empty queue starts the question, and later ones join it. The
 * answer is posted to the loop, so the queue is touched on the loop's thread alone and needs no
 * lock.
 */
#include "system/timedated_clock_sync.hpp"

#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "platform/quiet_thread.hpp"
#include "system/system_bus.hpp"

namespace sys {

namespace {

// NTP and NTPSynchronized from the a{sv} of Properties.GetAll; the rest is skipped.
std::string read_properties(sd_bus_message* m, std::optional<bool>& ntp, std::optional<bool>& synced) {
  int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
  if (r < 0) return std::strerror(-r);
  // Gives 0 at the end of the array and a negative value on error, which is why r is tested again
  // after the loop.
  while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
    const char* name = nullptr;
    r = sd_bus_message_read(m, "s", &name);
    if (r < 0) return std::strerror(-r);
    std::optional<bool>* wanted = nullptr;
    if (std::strcmp(name, "NTP") == 0) wanted = &ntp;
    if (std::strcmp(name, "NTPSynchronized") == 0) wanted = &synced;
    // A property that does not hold a boolean is skipped and stays unset, which ends as unknown.
    if (wanted != nullptr && sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, "b") > 0) {
      // sd-bus stores a boolean as an int, so a bool here would be overrun.
      int value = 0;
      r = sd_bus_message_read(m, "b", &value);
      if (r < 0) return std::strerror(-r);
      *wanted = value != 0;
      r = sd_bus_message_exit_container(m);
    } else {
      r = sd_bus_message_skip(m, "v");
    }
    if (r < 0) return std::strerror(-r);
    r = sd_bus_message_exit_container(m);
    if (r < 0) return std::strerror(-r);
  }
  if (r < 0) return std::strerror(-r);
  r = sd_bus_message_exit_container(m);
  return r < 0 ? std::strerror(-r) : std::string();
}

}  // namespace

ClockSync TimedatedClockSync::ask_timedated() {
  std::optional<bool> ntp, synced;
  const std::string error = call_system_bus(
      {"org.freedesktop.timedate1", "/org/freedesktop/timedate1",
       "org.freedesktop.DBus.Properties", "GetAll", "timedated", kTimeoutMs},
      [](sd_bus_message* call) { return sd_bus_message_append(call, "s", "org.freedesktop.timedate1"); },
      [&](sd_bus_message* m) { return read_properties(m, ntp, synced); });
  // Where timedated does not say both, nothing is known.
  if (!error.empty() || !ntp || !synced) return ClockSync::unknown;
  // Off wins over the other property: NTP false with NTPSynchronized true still gives off.
  if (!*ntp) return ClockSync::off;
  return *synced ? ClockSync::synchronised : ClockSync::not_yet_synchronised;
}

TimedatedClockSync::TimedatedClockSync(tk::LoopPost& loop) : replies_(loop) {}

TimedatedClockSync::~TimedatedClockSync() { replies_.close(); }

void TimedatedClockSync::check(Done done) {
  waiting_.push_back(std::move(done));
  if (waiting_.size() > 1) return;
  try {
    platform::start_quiet_thread([this, reply = replies_.sender()] {
      // Static, so the slow part uses nothing of this object, which may be destroyed meanwhile.
      const ClockSync answer = ask_timedated();
      reply.send([this, answer] { on_answer(answer); });  // dropped should this be gone
    }).detach();
  } catch (const std::system_error&) {
    // No thread to ask on: nothing is known, and nothing is said.
    waiting_.clear();
  }
}

void TimedatedClockSync::on_answer(ClockSync answer) {
  std::vector<Done> waiting;
  // Emptied before the callbacks run, so one that calls check again starts a new question and does
  // not change the list being walked.
  waiting.swap(waiting_);
  for (Done& done : waiting) done(answer);
}

}  // namespace sys
