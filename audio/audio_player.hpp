#pragma once
// SDL2_mixer's music stream.
#include <string>

#include "audio/audio_output.hpp"

typedef struct _Mix_Music Mix_Music;

namespace audio {

class AudioPlayer final : public AudioOutput {
 public:
  AudioPlayer() = default;
  // The output stays open for the life of the process; only the loaded file is freed.
  ~AudioPlayer() override;
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  bool open_output() override;
  bool file_exists(const std::string& path) override;
  // A lost output (device unplugged, sound server gone) is reopened first.
  void play_file(const std::string& path) override;
  void stop() override;
  std::string output_problem() override;
  bool output_open() const { return open_; }
  const std::string& last_open_error() const { return open_error_; }
  // Whether the open output has been lost since it was opened.
  bool output_lost() const;

 private:
  // The sound server check before SDL's audio is started and before each play:
  // false, with the reason, when the output must not be used now.
  bool prepare_output(std::string& error);
  bool start_output();  // SDL's audio and the mixer, once the check has passed
  void close_output();
  void load_and_play(const std::string& path);

  bool open_ = false;
  std::string open_error_;
  unsigned device_ = 0;  // SDL's id of the mixer's device, 0 when unknown
  Mix_Music* music_ = nullptr;
};

}  // namespace audio
