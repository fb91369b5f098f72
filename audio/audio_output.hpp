#pragma once
// The one music stream, as the application sees it.
#include <stdexcept>
#include <string>

namespace audio {

class PlaybackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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
};

}  // namespace audio
