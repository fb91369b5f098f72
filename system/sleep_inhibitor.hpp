#pragma once
// Keeps the machine from sleeping while the bells are running.
namespace sys {

class SleepInhibitor {
 public:
  virtual ~SleepInhibitor() = default;
  // Takes the lock if it is not held. Never throws and never reports: a machine
  // that cannot be kept awake still rings its bells.
  virtual void hold() = 0;
  // Lets the machine sleep again; harmless when nothing is held.
  virtual void release() = 0;
};

}  // namespace sys
