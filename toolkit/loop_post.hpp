#pragma once
// Work handed to the event loop from other threads. A thread that has finished
// something (a file read, a sound started) posts a closure; the loop runs it
// later, on its own thread, in the order posted. No Tcl here, so code that
// runs threads need not know the toolkit.
#include <functional>

namespace tk {

class LoopPost {
 public:
  virtual ~LoopPost() = default;
  // Safe from any thread, never waits on the loop. fn runs later on the
  // loop's thread, never inside post itself.
  virtual void post(std::function<void()> fn) = 0;
};

}  // namespace tk
