#pragma once
// Threads that take no signals. A process signal goes to any thread that does
// not block it; one stuck in a kernel wait (a read from a share that stopped
// answering) would never run its handler, and SIGTERM would be lost. So helper
// threads, and the threads they start (SDL's own), block them all and leave
// them to the event loop's thread.
#include <functional>
#include <thread>

namespace platform {

std::thread start_quiet_thread(std::function<void()> body);

}  // namespace platform
