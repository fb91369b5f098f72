// SIGTERM, SIGINT and SIGHUP end the event loop as closing the main window does; SIGXFSZ is ignored.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "toolkit/interp.hpp"
#include "toolkit/process_signals.hpp"

namespace {

sighandler_t disposition(int signal) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

TEST(ProcessSignals, EachEndingSignalDestroysTheMainWindow) {
  for (int signal : tk::ProcessSignals::kEndingSignals) {
    tk::Interp interp;
    tk::ProcessSignals signals(interp);
    ASSERT_EQ(raise(signal), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (interp.main_window_exists() && std::chrono::steady_clock::now() < deadline) {
      interp.process_one_event(false);
    }
    EXPECT_FALSE(interp.main_window_exists()) << strsignal(signal);
    EXPECT_TRUE(interp.background_errors().empty());
  }
}

TEST(ProcessSignals, FileSizeSignalIsIgnoredAndEverythingIsPutBack) {
  ASSERT_EQ(disposition(SIGXFSZ), SIG_DFL);
  {
    tk::Interp interp;
    tk::ProcessSignals signals(interp);
    EXPECT_EQ(disposition(SIGXFSZ), SIG_IGN);
    EXPECT_EQ(raise(SIGXFSZ), 0) << "the process lives on";
    EXPECT_THROW(tk::ProcessSignals second(interp), tk::TclError);
  }
  EXPECT_EQ(disposition(SIGXFSZ), SIG_DFL);
  for (int signal : tk::ProcessSignals::kEndingSignals) EXPECT_EQ(disposition(signal), SIG_DFL);
}

// A signal is handled on whichever thread does not block it (Tcl's notifier thread, say),
// also while the handling is being taken down on the loop's thread: each round, signals
// raised on another thread end the loop, and once the handling is gone they reach the
// handler found at construction. Run under ThreadSanitizer (README), this also shows that
// the handler and the teardown share nothing unsynchronised.
std::atomic<int> g_earlier_handler_calls{0};
void earlier_handler(int) { ++g_earlier_handler_calls; }

TEST(ProcessSignals, SignalsOnAnotherThreadWhileTheHandlingComesAndGoes) {
  struct sigaction counting {}, old {};
  counting.sa_handler = &earlier_handler;
  sigemptyset(&counting.sa_mask);
  sigaction(SIGHUP, &counting, &old);
  std::atomic<bool> done{false};
  std::thread raiser([&] {
    while (!done) {
      pthread_kill(pthread_self(), SIGHUP);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  for (int round = 0; round < 20; ++round) {
    tk::Interp interp;
    tk::ProcessSignals signals(interp);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (interp.main_window_exists() && std::chrono::steady_clock::now() < deadline) {
      interp.process_one_event(false);
    }
    EXPECT_FALSE(interp.main_window_exists()) << "round " << round;
  }
  const int before = g_earlier_handler_calls;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (g_earlier_handler_calls == before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  done = true;
  raiser.join();
  sigaction(SIGHUP, &old, nullptr);
  EXPECT_GT(g_earlier_handler_calls, before) << "the earlier handler is put back";
}

}  // namespace
