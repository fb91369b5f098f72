#pragma once
// The one music stream, as the application sees it.
#include <stdexcept>
#include <string>

namespace audio {

class PlaybackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No output a sound could be heard on (no speaker, a sound server that does not
// answer); what() says why, in the operator's words.
class OutputUnavailable : public PlaybackError {
 public:
  using PlaybackError::PlaybackError;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Opens the default output; false (and no sound until a later retry) when it cannot.
  virtual bool open_output() = 0;
  // Whether a file exists at the path, relative paths against the working directory.
  virtual bool file_exists(const std::string& path) = 0;
  // Replaces whatever is loaded or playing and plays the file once from its start.
  // Returns at once. Throws PlaybackError with the library's text.
  virtual void play_file(const std::string& path) = 0;
  // Halts the stream; harmless when nothing plays.
  virtual void stop() = 0;
  // Why a sound played now would not be heard, or empty when it would. Bounded:
  // it may ask the sound server, but never waits long on it.
  virtual std::string output_problem() { return {}; }
};

}  // namespace audio
