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

  struct Shared;

  // Where a reader thread hands a sound it has read straight to the worker. Safe to
  // keep and use on any thread, after the worker has gone too (it then does nothing).
  class Inlet {
   public:
    // Plays the sound once the worker comes to it, if seq is still the play wanted
    // then (want) and has not been stopped; otherwise it is skipped and not answered.
    void play(std::uint64_t seq, SoundData sound) const;

   private:
    friend class MixerWorker;
    explicit Inlet(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
  };

  void open();
  // The play of seq (never 0) is the one asked for last, though its sound is still
  // being read: what plays goes on until it comes, and no earlier play sounds after.
  void want(std::uint64_t seq);
  Inlet inlet() const { return Inlet(shared_); }
  // Halts whatever plays, and skips every play asked for before.
  void stop();
  // Halts the play of seq if it is the one that sounds, or skips it if the worker
  // has not come to it; nothing otherwise.
  void stop(std::uint64_t seq);
  // Commands the worker has finished so far (its idle work included): unchanged
  // between two looks, the worker has been inside one command all that time.
  std::uint64_t progress() const;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace audio
