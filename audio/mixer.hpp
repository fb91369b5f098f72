#pragma once
// The sound library behind the player, used from the audio worker thread only
// (MixerWorker), so no call into it can hold the event loop.
#include <memory>
#include <string>

namespace audio {

// A whole sound file read into memory, and where it came from.
struct SoundData {
  std::string path;
  std::shared_ptr<const std::string> bytes;
};

class Mixer {
 public:
  virtual ~Mixer() = default;
  // Opens the default output, or opens it afresh when it was lost; false with
  // the reason when it cannot.
  virtual bool open(std::string& error) = 0;
  // Replaces whatever plays with this sound, once from its start; false with
  // why when it cannot be decoded (kNotPlayable) or played (what played goes on).
  virtual bool play(const SoundData& sound, std::string& error) = 0;
  // Whether the last play that failed did so for want of an output a sound could
  // be heard on (its error then says why, for the operator).
  virtual bool no_output() const { return false; }
  // Halts the stream; harmless when nothing plays.
  virtual void halt() = 0;
  // The worker has had nothing to do for a while.
  virtual void idle() {}
  // Frees what is loaded and closes the output.
  virtual void close() = 0;
};

}  // namespace audio
