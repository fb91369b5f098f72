/*
 * Keeps the wish for the lock apart from having it, and settles the two when the answer comes.
 */
#include "support/recording_inhibitor.hpp"

namespace testing_support {

void RecordingInhibitor::hold() {
  wanted_ = true;
  // Asking again only renews the wish; one answer serves both calls.
  if (held || asking) return;
  asking = true;
  if (!hold_answers && timers_ != nullptr) timers_->after(0, [this] { answer(); });
}

void RecordingInhibitor::answer() {
  if (!asking) return;
  asking = false;
  if (!wanted_ || held) return;
  held = true;
  ++holds;
}

void RecordingInhibitor::release() {
  wanted_ = false;
  if (!held) return;
  held = false;
  ++releases;
}

}  // namespace testing_support
