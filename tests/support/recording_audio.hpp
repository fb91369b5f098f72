#pragma once
// An audio output that records what it was asked to play. Files are looked up
// on the real file system; paths listed as broken fail to play, and are refused
// by check_file. Each request's outcome is decided when it is made, and
// delivered later, as the real player does: through the timers given to
// deliver_through (a 0 ms timer), or only on release() while hold is set. A
// play not yet delivered when the next play or a stop of it comes is delivered
// as replaced.
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "audio/audio_output.hpp"
#include "toolkit/timers.hpp"

namespace testing_support {

class RecordingAudio final : public audio::AudioOutput {
 public:
  void open_output() override;
  audio::SoundId play_file(const std::string& path, audio::PlayDone done) override;
  void stop() override;
  void stop_sound(audio::SoundId sound) override;
  void check_file(const std::string& path, audio::CheckDone done) override;
  // The sound that plays now comes to its end by itself.
  void end_playing();

  void deliver_through(tk::Timers& timers) { timers_ = &timers; }
  // Delivers every outcome held so far, in order.
  void release();

  std::set<std::string> broken;  // these fail to play
  std::set<std::string> silent;  // these play, and their answer says the sound is silent
  // Where a missing file was looked for, as the player says for a name without a folder.
  std::vector<std::string> looked_in;
  // The output went away; the next play_file reopens it, which fails while reopen_fails is set.
  bool output_lost = false;
  bool reopen_fails = false;
  bool hold = false;                                // keep outcomes until release()
  // Set: no output a sound could be heard on, for this reason (output_problem and play_file).
  std::string unavailable;
  // Answers with unavailable as it is when asked, later: as play outcomes are
  // delivered, or on answer_problems() while hold_problems is set.
  void output_problem(std::function<void(const std::string&)> done) override;
  int problem_checks = 0;
  bool hold_problems = false;
  void answer_problems();  // delivers every answer held so far, in order
  size_t problems_held() const { return problems_held_.size(); }
  std::vector<std::string> played;                  // every successful play_file, in order
  std::string playing;                              // what sounds now; empty after stop
  audio::SoundId playing_id = 0;                    // its request; 0 when nothing sounds
  std::vector<std::string> checked;                 // every check_file, in order
  std::function<void(const std::string&)> on_play;  // called with each successful play
  int stops = 0;
  int opens = 0;
  size_t held() const { return held_.size(); }

 private:
  struct Outcome {
    std::uint64_t seq;
    audio::PlayResult result;
    audio::PlayDone done;
    audio::CheckDone check_done;
    std::string problem;  // for a check
  };
  void hand_over(Outcome outcome);
  void deliver(std::uint64_t seq);
  void replace_pending(audio::SoundId only = 0);

  tk::Timers* timers_ = nullptr;
  std::uint64_t next_seq_ = 0;
  std::deque<Outcome> waiting_;  // decided, not yet delivered
  std::deque<std::uint64_t> held_;
  std::deque<std::pair<std::string, std::function<void(const std::string&)>>> problems_held_;
};

}  // namespace testing_support
