/*
 * Copies the answer at each check and hands that copy to the callback from a timer or
 * answer_all().
 */
#include "support/scripted_clock_sync.hpp"

namespace testing_support {

void ScriptedClockSync::check(Done done) {
  ++checks;
  if (hold || timers_ == nullptr) {
    held_.emplace_back(answer, std::move(done));
    return;
  }
  timers_->after(0, [state = answer, done = std::move(done)] { done(state); });
}

void ScriptedClockSync::answer_all() {
  while (!held_.empty()) {
    auto [state, done] = std::move(held_.front());
    // Popped first, so done may call check() again.
    held_.pop_front();
    done(state);
  }
}

}  // namespace testing_support
