/*
 * Runs a D-Bus daemon and mock services as child processes and talks to them through the dbus-send
 * command. The constructor points DBUS_SYSTEM_BUS_ADDRESS at a socket in its directory, writes the
 * daemon's configuration, starts it and polls send() until a reply comes; start_mock() polls in
 * the same way for a bus name. spawn() collects the process ids that the destructor ends.
 */
#include "support/private_bus.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "support/child_process.hpp"

namespace testing_support {

namespace {

using namespace std::chrono_literals;

constexpr const char* kConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

bool wait_for(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  // One more check, so a condition that came true during the last sleep still counts.
  return condition();
}

}  // namespace

PrivateBus::PrivateBus(const std::filesystem::path& dir) : dir_(dir) {
  // Stays empty when the variable was not set, so that the destructor unsets it instead of leaving
  // an empty value.
  if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) old_address_ = old;
  const std::string socket = (dir_ / "system_bus_socket").string();
  address_ = "unix:path=" + socket;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  std::string config = kConfig;
  // 8 is the length of "@SOCKET@".
  config.replace(config.find("@SOCKET@"), 8, socket);
  // The temporary stream closes at the end of this statement, so the file is written out before
  // the daemon starts and reads it.
  std::ofstream(dir_ / "bus.conf") << config;
  spawn({"dbus-daemon", "--nofork", "--config-file=" + (dir_ / "bus.conf").string()});
  const std::vector<std::string> list = {"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus.ListNames"};
  if (!wait_for([&] { return send(list).has_value(); })) {
    problem_ = "dbus-daemon and dbus-send (package dbus) are needed for this test";
  }
}

PrivateBus::~PrivateBus() {
  // Last started goes first, so the mocks end before the daemon they are connected to.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    kill(*it, SIGTERM);
    int status = 0;
    // 200 polls 25 ms apart give each child about 5 seconds to act on SIGTERM; after the last one
    // it is killed, and the blocking waitpid reaps it.
    for (int i = 0; i < 200 && waitpid(*it, &status, WNOHANG) != *it; ++i) {
      std::this_thread::sleep_for(25ms);
      if (i == 199) {
        kill(*it, SIGKILL);
        waitpid(*it, &status, 0);
      }
    }
  }
  if (old_address_) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", old_address_->c_str(), 1);
  } else {
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
}

pid_t PrivateBus::spawn(const std::vector<std::string>& argv) {
  const pid_t pid = spawn_logged(argv, (dir_ / "bus.log").string());
  if (pid > 0) children_.push_back(pid);
  return pid;
}

bool PrivateBus::start_mock(const std::string& template_name, const std::string& bus_name,
                            const std::string& parameters) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-m", "dbusmock", "--template", template_name};
  if (!parameters.empty()) {
    argv.push_back("--parameters");
    argv.push_back(parameters);
  }
  spawn(argv);
  const std::vector<std::string> has_owner = {"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus.NameHasOwner",
                                              "string:" + bus_name};
  return wait_for([&] {
    const std::optional<std::string> reply = send(has_owner);
    // NameHasOwner also replies successfully when nobody owns the name, so the text of the reply
    // decides, not the mere presence of one.
    return reply && reply->find("boolean true") != std::string::npos;
  });
}

std::optional<std::string> PrivateBus::send(const std::vector<std::string>& words) const {
  std::string command = "dbus-send --bus='" + address_ + "' --print-reply";
  // The quotes keep a word with spaces or JSON in one piece through the shell; a word must not
  // hold a single quote itself.
  for (const std::string& w : words) command += " '" + w + "'";
  command += " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  // dbus-send exits with a nonzero status when the call fails, and whatever was read until then is
  // dropped.
  if (pclose(p) != 0) return std::nullopt;
  return out;
}

}  // namespace testing_support
