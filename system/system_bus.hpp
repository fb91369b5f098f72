#pragma once
// One method call on the system bus (sd-bus), waited for with a bound: a bus or a
// service that hangs costs the caller that long at most, never more.
#include <systemd/sd-bus.h>

#include <functional>
#include <string>

namespace sys {

struct BusCall {
  const char* destination;
  const char* path;
  const char* interface;
  const char* method;
  const char* who;  // the service, as error texts name it ("logind")
  int timeout_ms;   // from connecting to the reply
};

// Makes the call; append adds its arguments (null: none), read takes what it
// needs from the reply and returns why it could not, or empty. Returns why the
// call failed (no system bus, no answer in time, the service's own error, read's
// text), or empty after read succeeded.
std::string call_system_bus(const BusCall& call, const std::function<int(sd_bus_message*)>& append,
                            const std::function<std::string(sd_bus_message*)>& read);

}  // namespace sys
