#pragma once
// How the process meets signals. SIGTERM, SIGINT and SIGHUP (kill, Ctrl-C, the
// end of a desktop session) end the program as closing the main window does:
// "." is destroyed and the event loop returns. SIGXFSZ is ignored, so a write
// past a file-size limit fails with an error instead of killing the program.
#include <csignal>
#include <iterator>
#include <optional>

#include "toolkit/interp.hpp"
#include "toolkit/wake_pipe.hpp"

namespace tk {

class ProcessSignals {
 public:
  // Installs the handlers; one instance at a time. Throws TclError when the
  // pipe cannot be made or another instance exists.
  explicit ProcessSignals(Interp& interp);
  // Puts back the dispositions found at construction.
  ~ProcessSignals();
  ProcessSignals(const ProcessSignals&) = delete;
  ProcessSignals& operator=(const ProcessSignals&) = delete;

  static constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

 private:
  static void on_signal(int signal);
  static void on_wake(void* data);

  Interp& interp_;
  std::optional<WakePipe> pipe_;
  struct sigaction old_ending_[std::size(kEndingSignals)] = {};
  struct sigaction old_xfsz_ = {};
};

}  // namespace tk
