#pragma once
// The one music stream, as the application sees it. Every call returns at
// once: opening, reading and playing happen on other threads, and the outcome
// of a play comes back later on the caller's (the event loop's) thread.
#include <functional>
#include <string>

namespace audio {

// How one play_file request ended; each request gets exactly one.
struct PlayResult {
  enum class Kind {
    started,   // the file is playing
    failed,    // could not be read or played; error says why
    missing,   // no file at the path
    replaced,  // a later play_file or a stop() came first; nothing to report
  };
  Kind kind = Kind::started;
  std::string error;
  // A failure because no output could be heard (no speaker, a silent sound
  // server); error then says why in the operator's words.
  bool no_output = false;

  static PlayResult started_ok() { return {Kind::started, {}}; }
  static PlayResult failure(std::string why) { return {Kind::failed, std::move(why)}; }
  static PlayResult unavailable(std::string why) { return {Kind::failed, std::move(why), true}; }
  static PlayResult no_file() { return {Kind::missing, {}}; }
  static PlayResult superseded() { return {Kind::replaced, {}}; }
};

using PlayDone = std::function<void(const PlayResult&)>;

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Asks for the default output to be opened. When it cannot be, there is no
  // sound until a later play opens it.
  virtual void open_output() = 0;
  // Reads the file (relative paths against the working directory) and plays it
  // once from its start, replacing whatever was loaded or playing; the last
  // request wins. done is called once, later, on the caller's thread.
  virtual void play_file(const std::string& path, PlayDone done) = 0;
  // Halts the stream and drops a request not yet started; harmless when nothing plays.
  virtual void stop() = 0;
  // Asks why a sound played now would not be heard; done is called once, later, on
  // the caller's thread, with the reason, or empty when it would be heard. The
  // sound server is asked away from the caller, with a bounded wait.
  virtual void output_problem(std::function<void(const std::string&)> done) = 0;
};

}  // namespace audio
