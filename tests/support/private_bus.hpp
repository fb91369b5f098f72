#pragma once
// A dbus-daemon of the test's own, named as the system bus (DBUS_SYSTEM_BUS_ADDRESS)
// while it lives, and python3-dbusmock's stand-ins for system services on it.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class PrivateBus {
 public:
  // Starts the daemon in dir; ready() says whether it answers, and why not.
  explicit PrivateBus(const std::filesystem::path& dir);
  // Ends every process it started, and puts the variable back.
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }
  // Empty when the bus answers; else what is missing.
  const std::string& problem() const { return problem_; }

  // Starts dbusmock's template (parameters: a JSON object, or empty) and waits until
  // bus_name is on the bus; false when it did not come.
  bool start_mock(const std::string& template_name, const std::string& bus_name,
                  const std::string& parameters = "");
  // dbus-send --print-reply with these words; its standard output, or nothing when it failed.
  std::optional<std::string> send(const std::vector<std::string>& words) const;

 private:
  pid_t spawn(const std::vector<std::string>& argv);

  std::filesystem::path dir_;
  std::string address_;
  std::string problem_;
  std::optional<std::string> old_address_;
  std::vector<pid_t> children_;
};

}  // namespace testing_support
