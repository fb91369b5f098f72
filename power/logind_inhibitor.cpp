#include "power/logind_inhibitor.hpp"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace power {

namespace {

uint64_t monotonic_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

struct Reply {
  bool done = false;
  int fd = -1;
  std::string error;
};

int on_reply(sd_bus_message* m, void* userdata, sd_bus_error* /*ret_error*/) {
  Reply& reply = *static_cast<Reply*>(userdata);
  reply.done = true;
  if (sd_bus_message_is_method_error(m, nullptr)) {
    const sd_bus_error* e = sd_bus_message_get_error(m);
    reply.error = e != nullptr && e->message != nullptr ? e->message : "the call failed";
    return 0;
  }
  int fd = -1;
  int r = sd_bus_message_read(m, "h", &fd);
  if (r < 0) {
    reply.error = std::strerror(-r);
    return 0;
  }
  // The message owns the descriptor it carries; keep a copy of our own.
  reply.fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (reply.fd < 0) reply.error = std::strerror(errno);
  return 0;
}

// One Inhibit call, waited for at most kTimeoutMs from connecting to the reply.
// sd_bus_call is not used because it waits for the connection without a bound.
Reply call_inhibit() {
  Reply reply;
  sd_bus* bus = nullptr;
  int r = sd_bus_open_system(&bus);
  if (r < 0) {
    reply.error = std::string("no system bus: ") + std::strerror(-r);
    return reply;
  }
  sd_bus_message* call = nullptr;
  sd_bus_slot* slot = nullptr;
  const uint64_t timeout_us = static_cast<uint64_t>(LogindInhibitor::kTimeoutMs) * 1000u;
  r = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.login1", "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", "Inhibit");
  if (r >= 0) r = sd_bus_message_append(call, "ssss", "sleep:idle", "Tolvane", "Ringing the school bells",
                                        "block");
  if (r >= 0) r = sd_bus_call_async(bus, &slot, call, on_reply, &reply, timeout_us);
  if (r < 0) {
    reply.error = std::strerror(-r);
  } else {
    const uint64_t deadline = monotonic_us() + timeout_us;
    while (!reply.done) {
      const uint64_t now = monotonic_us();
      if (now >= deadline) {
        reply.error = "no answer from logind in time";
        break;
      }
      r = sd_bus_process(bus, nullptr);
      if (r < 0) {
        reply.error = std::string("system bus: ") + std::strerror(-r);
        break;
      }
      if (r > 0) continue;  // more may be ready at once
      r = sd_bus_wait(bus, deadline - now);
      if (r < 0) {
        reply.error = std::string("system bus: ") + std::strerror(-r);
        break;
      }
    }
  }
  sd_bus_slot_unref(slot);
  sd_bus_message_unref(call);
  // Closed without flushing: flushing waits on the bus without a bound.
  sd_bus_close(bus);
  sd_bus_unref(bus);
  if (!reply.error.empty() && reply.fd >= 0) {
    close(reply.fd);
    reply.fd = -1;
  }
  return reply;
}

}  // namespace

LogindInhibitor::~LogindInhibitor() { release(); }

void LogindInhibitor::hold() {
  if (fd_ >= 0) return;
  Reply reply = call_inhibit();
  fd_ = reply.fd;
  error_ = reply.error;
}

void LogindInhibitor::release() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}

}  // namespace power
