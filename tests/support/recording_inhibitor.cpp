#include "support/recording_inhibitor.hpp"

namespace testing_support {

void RecordingInhibitor::hold() {
  if (held) return;
  held = true;
  ++holds;
}

void RecordingInhibitor::release() {
  if (!held) return;
  held = false;
  ++releases;
}

}  // namespace testing_support
