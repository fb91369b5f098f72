// SIGTERM, SIGINT and SIGHUP end the event loop as closing the main window does; SIGXFSZ is ignored.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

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

}  // namespace
