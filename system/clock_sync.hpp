#pragma once
// Whether the computer's clock is kept in time by a time server.
#include <functional>

namespace sys {

enum class ClockSync {
  unknown,              // nobody to ask (no system bus, no timedated) or no answer in time
  synchronised,         // synchronisation is on and the clock has been set by a time server
  not_yet_synchronised, // synchronisation is on, but the clock has not been set by a time server
  off,                  // synchronisation is off
};

class ClockSyncCheck {
 public:
  using Done = std::function<void(ClockSync)>;
  virtual ~ClockSyncCheck() = default;
  // Asks away from the caller's thread, with a bounded wait; done is called at most
  // once, later, on the caller's (the event loop's) thread. Never throws and never reports.
  virtual void check(Done done) = 0;
};

}  // namespace sys
