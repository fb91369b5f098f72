#pragma once
// One-shot timers. The application arms every periodic job through this, so
// tests can run time forward by hand.
#include <cstdint>
#include <functional>

namespace tk {

class Timers {
 public:
  using Id = std::uint64_t;  // 0 is never a live timer
  virtual ~Timers() = default;
  // Calls fn once, ms milliseconds from now, from the event loop.
  virtual Id after(int ms, std::function<void()> fn) = 0;
  // Cancels a pending timer; a timer that already fired or was cancelled is ignored.
  virtual void cancel(Id id) = 0;
};

}  // namespace tk
