// The clock's synchronisation as systemd-timedated says it: python3-dbusmock's timedated
// on a private system bus with synchronisation on, off and not yet done; no timedated,
// no bus and a bus that never answers know nothing. The answer comes back through the loop.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "system/timedated_clock_sync.hpp"
#include "support/manual_loop.hpp"
#include "support/private_bus.hpp"
#include "support/temp_dir.hpp"

namespace {

using sys::ClockSync;
using testing_support::ManualLoop;
using testing_support::PrivateBus;
using testing_support::TempDir;

// Turns the enum into words so that a mismatch in EXPECT_STREQ prints readable names instead of a
// number or raw bytes. The "?" after the switch is reached only by a value outside the four
// enumerators.
const char* name_of(ClockSync s) {
  switch (s) {
    case ClockSync::unknown: return "unknown";
    case ClockSync::synchronised: return "synchronised";
    case ClockSync::not_yet_synchronised: return "not yet synchronised";
    case ClockSync::off: return "off";
  }
  return "?";
}

// One row of the table. The label becomes the last part of the test's name, so it must be unique
// and hold only letters, digits or underscores; parameters and synchronised_yet are read only when
// bus is timedated.
struct SyncCase {
  const char* label;
  enum Bus { none, hung, empty, timedated } bus;
  const char* parameters;     // the template's, for timedated
  bool synchronised_yet;      // false: NTPSynchronized set false after the start
  ClockSync expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the label for a failing row, not
// the struct's bytes.
void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.label; }

class TimedatedTable : public ::testing::TestWithParam<SyncCase> {
 protected:
  // The old address is copied because a later setenv may invalidate the pointer getenv returned.
  // An empty optional means the variable was unset, which TearDown restores with unsetenv rather
  // than with an empty value.
  void SetUp() override {
    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) old_address_ = old;
  }
  // Runs also after a failed ASSERT in the body, so the changed address does not reach the next
  // test in this process.
  void TearDown() override {
    if (hung_ >= 0) close(hung_);
    if (old_address_) {
      setenv("DBUS_SYSTEM_BUS_ADDRESS", old_address_->c_str(), 1);
    } else {
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
  }
  // A socket that accepts connections and says nothing, like a hung bus daemon.
  void hang_bus() {
    const std::string path = (dir / "hung-bus").string();
    hung_ = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(hung_, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // copy adds no terminator; the zeroed addr supplies it, as long as the path is shorter than
    // sun_path.
    path.copy(addr.sun_path, path.size());
    ASSERT_EQ(bind(hung_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Nothing ever calls accept: the kernel completes connections from the backlog, so a client
    // connects and then waits for a reply that never comes.
    ASSERT_EQ(listen(hung_, 4), 0);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
  }
  std::optional<std::string> old_address_;
  TempDir dir;
  // -1 means no socket was opened, so TearDown has nothing to close.
  int hung_ = -1;
};

TEST_P(TimedatedTable, SaysWhatTimedatedSays) {
  const SyncCase& c = GetParam();
  std::unique_ptr<PrivateBus> bus;
  switch (c.bus) {
    case SyncCase::none:
      // Nothing creates this path in the fresh directory, so connecting fails at once instead of
      // waiting.
      setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
      break;
    case SyncCase::hung:
      hang_bus();
      break;
    case SyncCase::empty:
    case SyncCase::timedated:
      bus = std::make_unique<PrivateBus>(dir.path());
      ASSERT_EQ(bus->problem(), "");
      break;
  }
  if (c.bus == SyncCase::timedated) {
    ASSERT_TRUE(bus->start_mock("timedated", "org.freedesktop.timedate1", c.parameters))
        << "python3-dbusmock is needed";
    // The property is changed before check is called, so the question already meets NTP on with
    // NTPSynchronized false.
    if (!c.synchronised_yet) {
      ASSERT_TRUE(bus->send({"--dest=org.freedesktop.timedate1", "/org/freedesktop/timedate1",
                             "org.freedesktop.DBus.Properties.Set", "string:org.freedesktop.timedate1",
                             "string:NTPSynchronized", "variant:boolean:false"}));
    }
  }

  ManualLoop loop;
  // Declared after the loop it refers to, and so destroyed before it.
  sys::TimedatedClockSync sync(loop);
  std::optional<ClockSync> answer;
  // Capturing starts before the check and ends after the answer, so a message printed at any point
  // in between fails the row.
  testing::internal::CaptureStderr();
  const auto began = std::chrono::steady_clock::now();
  sync.check([&](ClockSync s) { answer = s; });
  // Where nothing answers, check has come back long before its question: nothing is
  // queued yet. Elsewhere the asking thread may already have posted its answer.
  if (c.bus == SyncCase::hung) {
    EXPECT_EQ(loop.queued(), 0u) << "check waited for the question";
  }
  EXPECT_FALSE(answer.has_value()) << "answered inside check";
  ASSERT_TRUE(loop.run_until([&] { return answer.has_value(); }));
  const auto waited = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_STREQ(name_of(*answer), name_of(c.expected));
  // The limit holds for every row, but matters most for the hung bus, where only the timeout ends
  // the wait. The factor of three leaves room for a slow machine.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(),
            3 * sys::TimedatedClockSync::kTimeoutMs)
      << "the question was not given up on near its bound";
}

// The last argument names each row by its label, as in
// Buses/TimedatedTable.SaysWhatTimedatedSays/NoSystemBus.
INSTANTIATE_TEST_SUITE_P(
    Buses, TimedatedTable,
    ::testing::Values(
        SyncCase{"Synchronised", SyncCase::timedated, R"({"NTP": true})", true, ClockSync::synchronised},
        SyncCase{"SynchronisationOff", SyncCase::timedated, R"({"NTP": false})", true, ClockSync::off},
        SyncCase{"OnButNotYetSynchronised", SyncCase::timedated, R"({"NTP": true})", false,
                 ClockSync::not_yet_synchronised},
        SyncCase{"NoTimedatedOnTheBus", SyncCase::empty, "", true, ClockSync::unknown},
        SyncCase{"NoSystemBus", SyncCase::none, "", true, ClockSync::unknown},
        SyncCase{"ABusThatNeverAnswers", SyncCase::hung, "", true, ClockSync::unknown}),
    [](const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.label); });

TEST(TimedatedClockSync, EachCheckIsAnsweredOnce) {
  ManualLoop loop;
  TempDir dir;
  const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const std::optional<std::string> old_address = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
  sys::TimedatedClockSync sync(loop);
  int first = 0, second = 0, third = 0;
  sync.check([&](ClockSync) { ++first; });
  sync.check([&](ClockSync) { ++second; });  // while the first is on its way
  // Waits for "at least one" so that a surplus answer shows up in the exact counts below.
  ASSERT_TRUE(loop.run_until([&] { return first > 0 && second > 0; }));
  sync.check([&](ClockSync) { ++third; });  // after it was answered
  ASSERT_TRUE(loop.run_until([&] { return third > 0; }));
  // The condition is never true, so the loop keeps running for the whole 200 ms and a repeated
  // answer has time to arrive and be counted.
  loop.run_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(third, 1);
  if (old_address) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", old_address->c_str(), 1);
  } else {
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
}

TEST(TimedatedClockSync, AnAnswerAfterItIsGoneIsDropped) {
  ManualLoop loop;
  TempDir dir;
  const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const std::optional<std::string> old_address = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
  bool called = false;
  {
    // The inner scope destroys the checker before the loop has run at all, so an answer can only
    // arrive once its owner is gone. The flag and the loop live outside the scope and can still be
    // used afterwards.
    sys::TimedatedClockSync sync(loop);
    sync.check([&](ClockSync) { called = true; });
  }
  // The question fails at once without a bus; give its thread time to come back.
  loop.run_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_FALSE(called);
  if (old_address) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", old_address->c_str(), 1);
  } else {
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
}

}  // namespace
