#pragma once
// SDL2_mixer's music stream. Every call is made on the audio worker thread.
#include <string>

#include "audio/mixer.hpp"

typedef struct _Mix_Music Mix_Music;

namespace audio {

class SdlMixer final : public Mixer {
 public:
  SdlMixer() = default;
  ~SdlMixer() override;
  SdlMixer(const SdlMixer&) = delete;
  SdlMixer& operator=(const SdlMixer&) = delete;

  bool open(std::string& error) override;
  // A lost output (device unplugged, sound server gone) is reopened first; an
  // output that failed to open is tried again.
  bool play(const SoundData& sound, std::string& error) override;
  bool no_output() const override { return no_output_; }
  void halt() override;
  void idle() override;
  void close() override;

 private:
  // The sound server check before SDL's audio is started and before each
  // play (audio/sound_server.hpp): false, with the reason, when the output
  // must not be used now.
  bool prepare_output(std::string& error);
  bool output_lost() const;
  void close_output();
  bool load_and_play(const SoundData& sound, std::string& error);
  void free_music();

  bool open_ = false;
  bool no_output_ = false;  // the last play failed for want of an output
  bool close_when_idle_ = false;  // opened on PulseAudio itself: closed between sounds
  std::string open_error_;
  unsigned device_ = 0;  // SDL's id of the mixer's device, 0 when unknown
  Mix_Music* music_ = nullptr;
  SoundData playing_;  // the bytes music_ decodes from, kept while it exists
};

}  // namespace audio
