#pragma once
// The audio worker: one thread that owns the Mixer and makes every call into
// the sound library, in the order asked, fed by a queue. Asking never waits for
// the thread, so a sound server that hangs holds only the worker.
#include <cstdint>
#include <functional>
#include <memory>

#include "audio/audio_output.hpp"
#include "audio/mixer.hpp"

namespace audio {

class MixerWorker {
 public:
  // Called on the worker thread once the play of seq has started or failed.
  using Answered = std::function<void(std::uint64_t seq, const PlayResult& result)>;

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
  // Halts whatever plays, and skips every play asked for before.
  void stop();
  // Halts the play of seq if it is the one that sounds, or skips it if the worker
  // has not come to it; nothing otherwise.
  void stop(std::uint64_t seq);
  // The play of seq is no longer wanted: skipped if the worker has not come to it.
  void withdraw(std::uint64_t seq);
  // Commands the worker has finished so far (its idle work included): unchanged
  // between two looks, the worker has been inside one command all that time.
  std::uint64_t progress() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace audio
