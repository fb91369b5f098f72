// The sleep lock, asked of logind away from the caller: taken from hold to release on a
// stand-in logind (python3-dbusmock's), let go when the release came before the answer,
// and where logind cannot be reached no lock, no noise, no hang.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "system/logind_inhibitor.hpp"
#include "support/manual_loop.hpp"
#include "support/private_bus.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::ManualLoop;
using testing_support::PrivateBus;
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
  // Runs the loop until the lock's question is answered.
  void answered(const sys::LogindInhibitor& lock) {
    ASSERT_TRUE(loop.run_until([&] { return !lock.asking(); })) << "logind's answer never came";
  }
  std::optional<std::string> old_address_;
  TempDir dir;
  ManualLoop loop;
};

TEST_F(LogindInhibitorTest, NoSystemBusLeavesNothingHeld) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
  sys::LogindInhibitor lock(loop);
  testing::internal::CaptureStderr();
  lock.hold();
  answered(lock);
  lock.release();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(lock.held());
  EXPECT_NE(lock.last_error(), "");
}

TEST_F(LogindInhibitorTest, BusThatNeverAnswersIsGivenUpOnAwayFromTheCaller) {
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

  sys::LogindInhibitor lock(loop);
  const auto began = std::chrono::steady_clock::now();
  lock.hold();
  EXPECT_TRUE(lock.asking()) << "hold waited for the answer";
  answered(lock);
  const auto waited = std::chrono::steady_clock::now() - began;
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(lock.last_error(), "no answer from logind in time");
  // The asking gives up near its bound, not some time later. The factor leaves
  // room for a busy machine.
  const auto waited_ms = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
  EXPECT_GE(waited_ms, sys::LogindInhibitor::kTimeoutMs) << "it gave up before the bound";
  EXPECT_LT(waited_ms, 5 * sys::LogindInhibitor::kTimeoutMs);
  close(server);
}

TEST_F(LogindInhibitorTest, BusWithoutLogindLeavesNothingHeld) {
  PrivateBus bus(dir.path());
  ASSERT_EQ(bus.problem(), "");
  sys::LogindInhibitor lock(loop);
  testing::internal::CaptureStderr();
  lock.hold();
  answered(lock);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(lock.held());
  EXPECT_NE(lock.last_error().find("login1"), std::string::npos) << lock.last_error();
}

// What happens to the lock on a stand-in logind as hold and release come and go while
// its answer is on the way: each step is hold, release, answer (the loop takes the
// answer) or gone (the lock object is destroyed).
struct LockCase {
  const char* label;
  std::vector<std::string> steps;
  bool held;      // held after the steps
  int at_logind;  // the locks logind holds after them
};
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.label; }

class LockTable : public LogindInhibitorTest, public ::testing::WithParamInterface<LockCase> {
 protected:
  // The locks logind holds now; -1 when it cannot be asked.
  int locks_at_logind(PrivateBus& bus) {
    const std::optional<std::string> reply =
        bus.send({"--dest=org.freedesktop.login1", "/org/freedesktop/login1",
                  "org.freedesktop.login1.Manager.ListInhibitors"});
    if (!reply) return -1;
    int n = 0;
    for (size_t at = reply->find("\"Tolvane\""); at != std::string::npos;
         at = reply->find("\"Tolvane\"", at + 1)) {
      ++n;
    }
    return n;
  }
  // Waits for logind's count to become want (it sees a closed lock a moment later).
  int settles_to(PrivateBus& bus, int want) {
    int n = locks_at_logind(bus);
    for (int i = 0; i < 200 && n != want; ++i) {
      std::this_thread::sleep_for(25ms);
      n = locks_at_logind(bus);
    }
    return n;
  }
};

TEST_P(LockTable, LockAtLogind) {
  const LockCase& c = GetParam();
  PrivateBus bus(dir.path());
  ASSERT_EQ(bus.problem(), "");
  ASSERT_TRUE(bus.start_mock("logind", "org.freedesktop.login1")) << "python3-dbusmock is needed";
  auto lock = std::make_unique<sys::LogindInhibitor>(loop);
  for (const std::string& step : c.steps) {
    if (step == "hold") lock->hold();
    if (step == "release") lock->release();
    if (step == "answer") answered(*lock);
    if (step == "gone") lock.reset();
  }
  if (lock) {
    EXPECT_EQ(lock->held(), c.held);
    EXPECT_EQ(lock->last_error(), "");
  }
  EXPECT_EQ(settles_to(bus, c.at_logind), c.at_logind);
  lock.reset();
  EXPECT_EQ(settles_to(bus, 0), 0) << "the lock outlived its object";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LockTable,
    ::testing::Values(
        LockCase{"HeldFromTheAnswer", {"hold", "answer"}, true, 1},
        LockCase{"LetGoByRelease", {"hold", "answer", "release"}, false, 0},
        LockCase{"AReleaseBeforeTheAnswerLetsItGo", {"hold", "release", "answer"}, false, 0},
        LockCase{"HoldAgainBeforeTheAnswerKeepsIt", {"hold", "release", "hold", "answer"}, true, 1},
        LockCase{"TwoHoldsHoldOneLock", {"hold", "hold", "answer"}, true, 1},
        LockCase{"HeldAgainAfterARelease", {"hold", "answer", "release", "hold", "answer"}, true, 1},
        LockCase{"GoneBeforeTheAnswer", {"hold", "gone"}, false, 0}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.label); });

}  // namespace
