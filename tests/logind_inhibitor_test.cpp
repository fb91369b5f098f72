// The sleep lock where logind cannot be reached: no lock, no noise, no hang.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "power/logind_inhibitor.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::TempDir;

class LogindInhibitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (old != nullptr) old_address_ = old;
  }
  void TearDown() override {
    if (old_address_) {
      setenv("DBUS_SYSTEM_BUS_ADDRESS", old_address_->c_str(), 1);
    } else {
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
  }
  std::optional<std::string> old_address_;
  TempDir dir;
};

TEST_F(LogindInhibitorTest, NoSystemBusLeavesNothingHeld) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
  power::LogindInhibitor lock;
  testing::internal::CaptureStderr();
  lock.hold();
  lock.release();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(lock.held());
  EXPECT_NE(lock.last_error(), "");
}

TEST_F(LogindInhibitorTest, BusThatNeverAnswersIsGivenUpOn) {
  // A socket that accepts connections and says nothing, like a hung bus daemon.
  const std::string path = (dir / "hung-bus").string();
  int server = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  path.copy(addr.sun_path, path.size());
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(server, 4), 0);
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);

  power::LogindInhibitor lock;
  const auto began = std::chrono::steady_clock::now();
  lock.hold();
  const auto waited = std::chrono::steady_clock::now() - began;
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(lock.last_error(), "no answer from logind in time");
  // START waits on this call: it must give up near its bound, not some time later. The
  // factor leaves room for a busy machine, not for a frozen window.
  const auto waited_ms = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
  EXPECT_GE(waited_ms, power::LogindInhibitor::kTimeoutMs) << "it gave up before the bound";
  EXPECT_LT(waited_ms, 5 * power::LogindInhibitor::kTimeoutMs);
  close(server);
}

TEST_F(LogindInhibitorTest, BusWithoutLogindLeavesNothingHeld) {
  const std::string socket = (dir / "bus").string();
  const std::string command = "dbus-daemon --session --fork --print-pid --address=unix:path=" + socket;
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  int pid = 0;
  const bool started = std::fscanf(out, "%d", &pid) == 1;
  pclose(out);
  ASSERT_TRUE(started && pid > 0) << "dbus-daemon (package dbus) is needed for this test";
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);

  power::LogindInhibitor lock;
  testing::internal::CaptureStderr();
  lock.hold();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(lock.held());
  EXPECT_NE(lock.last_error().find("login1"), std::string::npos) << lock.last_error();
  kill(pid, SIGTERM);
}

}  // namespace
