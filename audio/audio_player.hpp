#pragma once
// The application's music stream, called on the event loop's thread only. A
// file is read whole and decoded on a reader thread (FileLoader, decode_sound)
// and handed straight to the audio worker (MixerWorker) to play from memory; it alone calls
// into the sound library; a chosen file is read and decoded in the same way, so
// what the check takes is what a bell plays. Answers come back
// through the loop, and each is bounded: a read or a play that has not answered
// in time fails the request ("Could not play"), and an answer that comes later
// is dropped. The calls themselves return at once, except the destructor, which
// gives the worker up to MixerWorker::kQuitWaitMs to close the output.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_output.hpp"
#include "audio/file_loader.hpp"
#include "audio/mixer.hpp"
#include "audio/mixer_worker.hpp"
#include "audio/sound_decoder.hpp"
#include "toolkit/loop_post.hpp"
#include "toolkit/loop_reply.hpp"
#include "toolkit/timers.hpp"

namespace audio {

// How long a request waits for each answer.
struct PlayLimits {
  int read_ms = 5000;  // from the request to the whole file in memory
  int play_ms = 5000;  // from handing the sound to the worker to its answer
};

class AudioPlayer final : public AudioOutput {
 public:
  using Limits = PlayLimits;
  // A file's bytes decoded into what the mixer plays.
  using Decode = std::function<DecodedSound(const std::string& bytes)>;

  // loop and timers must outlive the player.
  AudioPlayer(
      tk::LoopPost& loop, tk::Timers& timers, std::unique_ptr<Mixer> mixer = default_mixer(),
      Limits limits = Limits(), FileLoader::Read read = default_read(),
      Decode decode = [](const std::string& bytes) { return decode_sound(bytes); });
  // Closes the output unless the worker is stuck; requests still pending are dropped unanswered.
  ~AudioPlayer() override;
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  void open_output() override;
  SoundId play_file(const std::string& path, PlayDone done) override;
  void stop() override;
  void stop_sound(SoundId sound) override;
  void check_file(const std::string& path, CheckDone done) override;
  void output_problem(std::function<void(const std::string&)> done) override;
  // How long output_problem waits for the sound server, as the worker does before a sound.
  static constexpr int kProblemWaitMs = 2000;

  static std::unique_ptr<Mixer> default_mixer();
  // Reads a file whole; a name without a folder is also looked for beside the executable.
  static FileLoader::Read default_read();
  // Readers still at work, stalled ones included.
  size_t readers() const { return loader_.readers() + checker_.readers(); }

 private:
  enum class Phase { reading, playing };
  struct Request {
    std::uint64_t seq;
    PlayDone done;
    Phase phase;
    tk::Timers::Id bound;
    bool silent = false;  // what was read is a silent sound
  };

  struct Check {
    CheckDone done;
    tk::Timers::Id bound;
  };

  // What the reader found; the bytes, when loaded, went to the worker.
  void on_read(std::uint64_t seq, const SoundFileResult& result);
  void on_answer(std::uint64_t seq, const PlayResult& result);
  void on_bound(std::uint64_t seq, Phase phase);
  // Ends a check once, with its outcome (empty: the file would play).
  void end_check(std::uint64_t id, const std::string& problem);
  // Ends the pending request; its done runs later, from the loop.
  void finish(PlayResult result);
  bool pending_is(std::uint64_t seq, Phase phase) const;
  void on_problem(const std::string& reason);

  tk::LoopReplies replies_;  // what the reader and worker threads answer through
  tk::Timers& timers_;
  Limits limits_;
  FileLoader loader_;
  FileLoader checker_;  // the same, for chosen files
  MixerWorker worker_;
  std::uint64_t next_seq_ = 0;
  std::optional<Request> pending_;
  // Waiting for the sound server's answer; one question serves them all.
  std::vector<std::function<void(const std::string&)>> problem_waiting_;
  std::uint64_t next_check_ = 0;
  std::map<std::uint64_t, Check> checks_;
  // The worker's progress when a play last went unanswered; unset once it answers.
  std::optional<std::uint64_t> unanswered_at_;
};

}  // namespace audio
