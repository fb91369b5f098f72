#include "platform/session_bus.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

// The user bus that libdbus connects to when no address is set: a socket of this user's
// at $XDG_RUNTIME_DIR/bus.
bool user_bus_present() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  const std::string path = std::string(runtime) + "/bus";
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

constexpr const char* kNoBus = "disabled:";

}  // namespace

std::optional<std::string> session_bus_without_autolaunch(const char* address, bool user_bus) {
  // Unset or empty, libdbus takes the user bus when there is one, else autolaunches.
  if (address == nullptr || *address == '\0') {
    if (user_bus) return std::nullopt;
    return std::string(kNoBus);
  }
  // Entries are tried in turn, separated by ';'.
  const std::string given = address;
  std::string kept;
  bool dropped = false;
  size_t begin = 0;
  while (begin <= given.size()) {
    size_t end = given.find(';', begin);
    if (end == std::string::npos) end = given.size();
    const std::string entry = given.substr(begin, end - begin);
    if (entry.compare(0, 11, "autolaunch:") == 0) {
      dropped = true;
    } else if (!entry.empty()) {
      if (!kept.empty()) kept += ';';
      kept += entry;
    }
    begin = end + 1;
  }
  if (!dropped) return std::nullopt;
  return kept.empty() ? std::string(kNoBus) : kept;
}

void keep_session_bus_from_autolaunching() {
  const std::optional<std::string> address =
      session_bus_without_autolaunch(std::getenv("DBUS_SESSION_BUS_ADDRESS"), user_bus_present());
  if (address) setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
}

}  // namespace platform
