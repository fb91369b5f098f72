#pragma once
// Whether an ending signal (SIGTERM, SIGINT, SIGHUP) has come: set from the signal
// handler, read by waits that must give way to it (a start that reads a file).
namespace platform {

// Async-signal-safe.
void note_ending_signal();
bool ending_signal_noted();

}  // namespace platform
