#pragma once
// An audio output that records what it was asked to play. Files are looked up
// on the real file system; paths listed as broken fail to play.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "audio/audio_output.hpp"

namespace testing_support {

class RecordingAudio final : public audio::AudioOutput {
 public:
  bool open_output() override;
  bool file_exists(const std::string& path) override;
  void play_file(const std::string& path) override;
  void stop() override;

  std::set<std::string> broken;      // play_file throws for these
  // The output went away; the next play_file reopens it, which fails while reopen_fails is set.
  bool output_lost = false;
  bool reopen_fails = false;
  // Set: no output a sound could be heard on, for this reason (output_problem and play_file).
  std::string unavailable;
  std::string output_problem() override {
    ++problem_checks;
    return unavailable;
  }
  int problem_checks = 0;
  std::vector<std::string> played;   // every successful play_file, in order
  std::string playing;               // what sounds now; empty after stop
  std::function<void(const std::string&)> on_play;  // called with each successful play
  int stops = 0;
  int opens = 0;
};

}  // namespace testing_support
