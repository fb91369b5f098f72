/*
 * Makes one bus call by queuing it asynchronously and then driving the connection by hand until
 * the reply handler has run or the deadline passes. Handler and loop share one record on the
 * stack, and both run on the calling thread. The text left in that record is the result.
 */
#include "system/system_bus.hpp"

#include <time.h>

#include <cstdint>
#include <cstring>

namespace sys {

namespace {

uint64_t monotonic_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

struct Reply {
  bool done = false;
  std::string error;
  const std::function<std::string(sd_bus_message*)>* read;
};

// Runs inside sd_bus_process. An error reply also sets done, so it ends the wait at once.
int on_reply(sd_bus_message* m, void* userdata, sd_bus_error* /*ret_error*/) {
  Reply& reply = *static_cast<Reply*>(userdata);
  reply.done = true;
  if (sd_bus_message_is_method_error(m, nullptr)) {
    const sd_bus_error* e = sd_bus_message_get_error(m);
    reply.error = e != nullptr && e->message != nullptr ? e->message : "the call failed";
    return 0;
  }
  reply.error = (*reply.read)(m);
  return 0;
}

}  // namespace

// sd_bus_call is not used because it waits for the connection without a bound.
std::string call_system_bus(const BusCall& c, const std::function<int(sd_bus_message*)>& append,
                            const std::function<std::string(sd_bus_message*)>& read) {
  Reply reply;
  reply.read = &read;
  sd_bus* bus = nullptr;
  int r = sd_bus_open_system(&bus);
  if (r < 0) return std::string("no system bus: ") + std::strerror(-r);
  sd_bus_message* call = nullptr;
  sd_bus_slot* slot = nullptr;
  const uint64_t timeout_us = static_cast<uint64_t>(c.timeout_ms) * 1000u;
  r = sd_bus_message_new_method_call(bus, &call, c.destination, c.path, c.interface, c.method);
  if (r >= 0 && append) r = append(call);
  if (r >= 0) r = sd_bus_call_async(bus, &slot, call, on_reply, &reply, timeout_us);
  if (r < 0) {
    reply.error = std::strerror(-r);
  } else {
    // Connecting goes on inside the loop below, so a slow handshake uses up the same allowance as
    // the reply.
    const uint64_t deadline = monotonic_us() + timeout_us;
    while (!reply.done) {
      const uint64_t now = monotonic_us();
      if (now >= deadline) {
        reply.error = std::string("no answer from ") + c.who + " in time";
        break;
      }
      r = sd_bus_process(bus, nullptr);
      if (r < 0) {
        reply.error = std::string("system bus: ") + std::strerror(-r);
        break;
      }
      if (r > 0) continue;  // more may be ready at once
      // Sleeps no longer than the time left; on waking, the loop checks done and the deadline
      // again.
      r = sd_bus_wait(bus, deadline - now);
      if (r < 0) {
        reply.error = std::string("system bus: ") + std::strerror(-r);
        break;
      }
    }
  }
  // After a timeout the call is still pending with a pointer to the local reply; dropping the slot
  // cancels it.
  sd_bus_slot_unref(slot);
  sd_bus_message_unref(call);
  // Closed without flushing: flushing waits on the bus without a bound.
  sd_bus_close(bus);
  sd_bus_unref(bus);
  return reply.error;
}

}  // namespace sys
