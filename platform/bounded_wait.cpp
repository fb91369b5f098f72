/*
 * Runs work on a separate thread while the caller waits on a condition variable until it finishes,
 * the time is up or an ending signal is noted.
 */
#include "platform/bounded_wait.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/ending.hpp"
#include "platform/quiet_thread.hpp"

namespace platform {

Waited run_within(std::function<void()> work, int within_ms) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
  };
  // Owned jointly by both threads, because the worker may still lock the mutex and set the flag
  // after the caller has returned.
  auto shared = std::make_shared<Shared>();
  try {
    start_quiet_thread([shared, work = std::move(work)] {
      work();
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->finished = true;
      shared->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return Waited::no_thread;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(within_ms);
  std::unique_lock<std::mutex> lock(shared->mutex);
  // In short steps, so that a signal that ends the program is heard within one.
  while (!shared->finished) {
    if (ending_signal_noted()) return Waited::ending;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return Waited::timed_out;
    // With a bound of 120 ms the waits end at about 50, 100 and 120 ms; a spurious wake-up merely
    // repeats the checks.
    shared->done.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
  }
  return Waited::finished;
}

}  // namespace platform
