#include "audio/audio_player.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/stat.h>

namespace audio {

namespace {

// The mixer keeps its device's id to itself. Right after it opens, its device is
// the only one this process has open and playing, so it is found by asking each id.
SDL_AudioDeviceID find_mixer_device() {
  constexpr SDL_AudioDeviceID kMaxDevices = 16;  // SDL's table of open devices
  SDL_AudioDeviceID found = 0;
  for (SDL_AudioDeviceID id = 1; id <= kMaxDevices && found == 0; ++id) {
    if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) found = id;
  }
  SDL_ClearError();  // asking about an id not in use leaves an error text behind
  return found;
}

}  // namespace

AudioPlayer::~AudioPlayer() {
  if (music_ != nullptr) {
    Mix_HaltMusic();
    Mix_FreeMusic(music_);
  }
}

bool AudioPlayer::open_output() {
  if (open_) return true;
  // The program's own handlers end it on SIGTERM and SIGINT; SDL's would swallow them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    open_error_ = SDL_GetError();
    return false;
  }
  Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_FLAC);
  if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, 2048) != 0) {
    open_error_ = Mix_GetError();
    return false;
  }
  open_ = true;
  device_ = find_mixer_device();
  open_error_.clear();
  return true;
}

bool AudioPlayer::output_lost() const {
  // SDL marks a device it lost as stopped; the mixer never pauses or stops its own.
  return open_ && device_ != 0 && SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING;
}

void AudioPlayer::close_output() {
  if (music_ != nullptr) {
    Mix_HaltMusic();
    Mix_FreeMusic(music_);
    music_ = nullptr;
  }
  Mix_CloseAudio();
  // A fresh start of the audio subsystem also reconnects to a sound server that restarted.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  open_ = false;
  device_ = 0;
}

bool AudioPlayer::file_exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

void AudioPlayer::load_and_play(const std::string& path) {
  // An output that failed at start (no device yet) or was lost since gets another chance here.
  if (!open_ && !open_output()) throw PlaybackError("Audio output unavailable: " + open_error_);
  Mix_Music* next = Mix_LoadMUS(path.c_str());
  if (next == nullptr) throw PlaybackError(Mix_GetError());
  Mix_HaltMusic();
  if (music_ != nullptr) Mix_FreeMusic(music_);
  music_ = next;
  if (Mix_PlayMusic(music_, 0) != 0) throw PlaybackError(Mix_GetError());
}

void AudioPlayer::play_file(const std::string& path) {
  if (output_lost()) close_output();
  try {
    load_and_play(path);
  } catch (const PlaybackError&) {
    // The output may have gone between the check and the play: reopen once and try again.
    if (!output_lost()) throw;
    close_output();
    load_and_play(path);
  }
}

void AudioPlayer::stop() {
  if (open_) Mix_HaltMusic();
}

}  // namespace audio
