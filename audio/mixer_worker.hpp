#pragma once
// The audio worker: one thread that owns the Mixer and makes every call into
// the sound library, in the order asked, fed by a queue. Asking never waits for
// the thread, so a sound server that hangs holds only the worker.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/mixer.hpp"

namespace audio {

class MixerWorker {
 public:
  struct Answer {
    std::uint64_t seq;
    bool started;
    std::string error;  // when not started
    bool no_output = false;  // not started for want of an output
  };
  // Called on the worker thread once a play has started or failed.
  using Answered = std::function<void(const Answer&)>;

  // How long the destructor waits for the worker to close the output before leaving it.
  static constexpr int kQuitWaitMs = 500;

  MixerWorker(std::unique_ptr<Mixer> mixer, Answered answered);
  // Asks the worker to close the output and end, and waits for that a short
  // while only: a worker stuck in the sound server is left behind, never joined.
  ~MixerWorker();
  MixerWorker(const MixerWorker&) = delete;
  MixerWorker& operator=(const MixerWorker&) = delete;

  void open();
  // Plays the sound unless a later play or stop was asked for before the
  // worker came to it; then it is skipped and not answered. seq is never 0.
  void play(std::uint64_t seq, SoundData sound);
  void stop();
  // The play of seq is no longer wanted: skipped if the worker has not come to it.
  void withdraw(std::uint64_t seq);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace audio
