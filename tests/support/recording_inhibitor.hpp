#pragma once
// A sleep lock that records when it was taken and let go.
#include "power/sleep_inhibitor.hpp"

namespace testing_support {

class RecordingInhibitor final : public power::SleepInhibitor {
 public:
  void hold() override;
  void release() override;

  bool held = false;
  int holds = 0;     // holds that took the lock
  int releases = 0;  // releases that let a held lock go
};

}  // namespace testing_support
