#pragma once
// The one music stream, as the application sees it. Every call returns at
// once: opening, reading and playing happen on other threads, and the outcome
// of a play comes back later on the caller's (the event loop's) thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace audio {

// Why a file cannot be played or used, in the operator's words: a clause, shown
// inside a sentence of the box that names the file. kNotPlayable is for a file
// that holds no sound format at all; a sound in a format Tolvane does not play
// is named as what it is (audio/sound_decoder.hpp).
inline constexpr const char* kNotPlayable =
    "this is not a sound file: choose an MP3, WAV, OGG, Opus or FLAC file";
inline constexpr const char* kFileNotFound = "file not found";

// " in A or in B" for the folders a file named without one was looked for in;
// empty when none were (the path named its folder).
std::string looked_in_text(const std::vector<std::string>& folders);

// How one play_file request ended; each request gets exactly one.
struct PlayResult {
  enum class Kind {
    started,   // the file is playing
    failed,    // could not be read or played; error says why
    missing,   // no file at the path
    replaced,  // a later play_file or a stop came first; nothing to report
  };
  Kind kind = Kind::started;
  std::string error;
  // A failure because no output could be heard (no speaker, a silent sound
  // server); error then says why in the operator's words.
  bool no_output = false;
  // Started, and the sound is silent (audio/sound_decoder.hpp): it plays as it is,
  // since there is nothing to fall back to, and is for the bell's record to say.
  bool silent = false;
  // Missing: the folders a file named without one was looked for in.
  std::vector<std::string> looked_in{};

  static PlayResult started_ok() { return {Kind::started, {}}; }
  static PlayResult failure(std::string why) { return {Kind::failed, std::move(why)}; }
  static PlayResult unavailable(std::string why) { return {Kind::failed, std::move(why), true}; }
  static PlayResult no_file(std::vector<std::string> looked_in = {}) {
    return {Kind::missing, {}, false, false, std::move(looked_in)};
  }
  static PlayResult superseded() { return {Kind::replaced, {}}; }
};

using PlayDone = std::function<void(const PlayResult&)>;
// Which play_file request a sound came from; never 0.
using SoundId = std::uint64_t;
// What check_file found: empty when the file would play, else why not, in the operator's words.
using CheckDone = std::function<void(const std::string& problem)>;

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Asks for the default output to be opened, or made ready again when it was
  // lost. When it cannot be, there is no sound until a later play opens it.
  virtual void open_output() = 0;
  // Reads the file (relative paths against the working directory; a name without
  // a folder also beside the executable) and plays it
  // once from its start, replacing whatever was loaded or playing; the last
  // request wins. done is called once, later, on the caller's thread.
  virtual SoundId play_file(const std::string& path, PlayDone done) = 0;
  // Halts the stream and drops a request not yet started; harmless when nothing plays.
  virtual void stop() = 0;
  // The same for one request's sound only: nothing happens once a later request
  // or a stop has taken its place, or when it has ended.
  virtual void stop_sound(SoundId sound) = 0;
  // Reads and decodes the whole file as play_file does, within the same bounds,
  // without touching the stream: done (called once, later, on the caller's
  // thread) says whether it would play, and a silent sound is refused.
  virtual void check_file(const std::string& path, CheckDone done) = 0;
  // Asks why a sound played now would not be heard; done is called once, later, on
  // the caller's thread, with the reason, or empty when it would be heard. The
  // sound server is asked away from the caller, with a bounded wait.
  virtual void output_problem(std::function<void(const std::string&)> done) = 0;
};

}  // namespace audio
