#pragma once
// Tolvane needs no session bus, but the sound library asks for one (SDL connects at its audio
// start, on the audio worker thread). Where there is none to connect to, libdbus would
// "autolaunch" one: run dbus-launch, which starts a dbus-daemon for the display that outlives
// the program, killed or not, until the X server goes; and both would keep the worker's mask,
// every signal blocked (libdbus sets the forking thread's own mask in the child before exec),
// so that they ignore SIGTERM. So this program never lets libdbus autolaunch a bus.
#include <optional>
#include <string>

namespace platform {

// What DBUS_SESSION_BUS_ADDRESS must become so that no bus is autolaunched, or nothing when
// it may stay as it is. address: its value (null when unset); user_bus: whether the socket
// that libdbus tries when it is unset or empty, $XDG_RUNTIME_DIR/bus of this user, is there. Its
// "autolaunch:" entries are dropped; "disabled:", an address no library connects to, stands
// for none.
std::optional<std::string> session_bus_without_autolaunch(const char* address, bool user_bus);

// Sets DBUS_SESSION_BUS_ADDRESS as above. Call at the start of main(), before any thread runs.
void keep_session_bus_from_autolaunching();

}  // namespace platform
