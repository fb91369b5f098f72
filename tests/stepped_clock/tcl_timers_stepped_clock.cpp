// The event loop's timers while the wall clock is stepped as the kernel steps
// it. Runs with clock_step_shim preloaded, which offsets every wall-clock
// reading by the seconds in the file CLOCK_STEP_FILE names, pending
// wall-clock waits included, and tells when the event loop's wait has begun.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <tcl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "toolkit/tcl_timers.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The wall clock straight from the kernel, past any preloaded library.
std::time_t kernel_seconds() {
  timespec ts{};
  syscall(SYS_clock_gettime, CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

int wake_event(Tcl_Event*, int) { return 1; }

// The wall clock as this process reads it, offset included, in nanoseconds.
std::int64_t wall_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Sets the clock's offset once the event loop is waiting for a deadline at least a
// second away (the timer's), as clock_step_shim reports it; false if no such wait began
// within a few seconds, and then the clock is not stepped.
bool step_while_waiting(const std::function<void()>& step) {
  using WaitingUntil = std::int64_t (*)();
  auto waiting_until =
      reinterpret_cast<WaitingUntil>(dlsym(RTLD_DEFAULT, "clock_step_shim_waiting_until"));
  if (waiting_until == nullptr) return false;
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < until) {
    const std::int64_t deadline = waiting_until();
    if (deadline != 0 && deadline - wall_ns() > 1000000000) {
      step();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class SteppedClock : public ::testing::Test {
 protected:
  void SetUp() override {
    offset_file_ = std::filesystem::temp_directory_path() /
                   ("tolvane-clock-step-" + std::to_string(getpid()));
    setenv("CLOCK_STEP_FILE", offset_file_.c_str(), 1);
    set_offset(1000000);
    ASSERT_GT(std::time(nullptr) - kernel_seconds(), 999000)
        << "clock_step_shim is not preloaded: these tests need it";
    set_offset(0);
  }
  void TearDown() override {
    unsetenv("CLOCK_STEP_FILE");
    std::filesystem::remove(offset_file_);
  }
  void set_offset(long seconds) {
    const std::filesystem::path next = offset_file_.string() + ".new";
    std::ofstream(next) << seconds << "\n";
    std::filesystem::rename(next, offset_file_);
  }
  // Runs the loop until fired, or until a watchdog wakes it after a limit.
  void run_until(const std::atomic<bool>& fired, std::chrono::seconds limit) {
    const Tcl_ThreadId loop = Tcl_GetCurrentThread();
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      const auto until = Clock::now() + limit;
      while (!done && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (done) return;
      auto* event = static_cast<Tcl_Event*>(static_cast<void*>(Tcl_Alloc(sizeof(Tcl_Event))));
      event->proc = &wake_event;
      event->nextPtr = nullptr;
      Tcl_ThreadQueueEvent(loop, event, TCL_QUEUE_TAIL);
      Tcl_ThreadAlert(loop);
    });
    const auto until = Clock::now() + limit;
    while (!fired && Clock::now() < until) interp.process_one_event(true);
    done = true;
    watchdog.join();
  }

  std::filesystem::path offset_file_;
  tk::Interp interp;
  tk::TclTimers timers{interp};
};

TEST_F(SteppedClock, ClockSetBackAnHourWhileATimerWaits) {
  std::atomic<bool> fired{false};
  const auto armed = Clock::now();
  timers.after(1500, [&] { fired = true; });
  bool stepped = false;
  std::thread step([&] { stepped = step_while_waiting([&] { set_offset(-3600); }); });
  run_until(fired, std::chrono::seconds(10));
  step.join();
  ASSERT_TRUE(stepped) << "the loop never waited for the timer";
  EXPECT_TRUE(fired) << "the loop slept on after the clock was set back";
  EXPECT_LT(Clock::now() - armed, std::chrono::seconds(3));
}

TEST_F(SteppedClock, ClockSetForwardAnHourDoesNotFireEarly) {
  std::atomic<bool> fired{false};
  const auto armed = Clock::now();
  timers.after(1500, [&] { fired = true; });
  bool stepped = false;
  std::thread step([&] { stepped = step_while_waiting([&] { set_offset(3600); }); });
  run_until(fired, std::chrono::seconds(10));
  step.join();
  ASSERT_TRUE(stepped) << "the loop never waited for the timer";
  EXPECT_TRUE(fired);
  EXPECT_GE(Clock::now() - armed, std::chrono::milliseconds(1500));
}

}  // namespace
