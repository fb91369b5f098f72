#pragma once
// Work that may wait on the disk (a read from a share that stopped answering), run on a
// quiet thread of its own and waited for on the calling thread within a bound, giving
// way at once to a signal that ends the program. For what must be done before the loop
// runs, or is asked for by an action that needs its answer.
#include <functional>

namespace platform {

enum class Waited { finished, timed_out, ending, no_thread };

// Runs work and waits at most within_ms for it. Unless finished, the thread goes on alone:
// work must own (or share) everything it touches.
Waited run_within(std::function<void()> work, int within_ms);

}  // namespace platform
