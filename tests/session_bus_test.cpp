// The session bus address the program runs with: libdbus is never left to autolaunch a bus.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/session_bus.hpp"

namespace {

using platform::session_bus_without_autolaunch;

TEST(SessionBus, NoAddressThatWouldAutolaunchIsLeft) {
  struct Case {
    const char* address;  // null: unset
    bool user_bus;        // $XDG_RUNTIME_DIR/bus is there
    std::optional<std::string> becomes;  // nothing: left as it is
  } cases[] = {
      // Unset or empty, libdbus takes the user bus where there is one, else autolaunches.
      {nullptr, false, "disabled:"},
      {"", false, "disabled:"},
      {nullptr, true, std::nullopt},
      {"", true, std::nullopt},
      // A bus named is connected to, never launched.
      {"unix:path=/run/user/1000/bus", false, std::nullopt},
      {"unix:abstract=/tmp/dbus-x,guid=1;tcp:host=localhost,port=5", false, std::nullopt},
      {"disabled:", false, std::nullopt},
      // Autolaunch asked for: dropped, the other entries kept in their order.
      {"autolaunch:", false, "disabled:"},
      {"autolaunch:", true, "disabled:"},
      {"autolaunch:scope=*user", false, "disabled:"},
      {"unix:path=/run/user/1000/bus;autolaunch:", false, "unix:path=/run/user/1000/bus"},
      {"autolaunch:;unix:path=/a;;autolaunch:x=y;tcp:host=h", false, "unix:path=/a;tcp:host=h"},
      {";autolaunch:;", false, "disabled:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address ? std::string("\"") + c.address + "\"" : std::string("unset"));
    SCOPED_TRACE(c.user_bus ? "with a user bus" : "without a user bus");
    EXPECT_EQ(session_bus_without_autolaunch(c.address, c.user_bus), c.becomes);
  }
}

}  // namespace
