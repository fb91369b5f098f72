#include "audio/audio_player.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/stat.h>

namespace audio {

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
  open_error_.clear();
  return true;
}

bool AudioPlayer::file_exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

void AudioPlayer::play_file(const std::string& path) {
  // An output that failed at start (no device yet) gets another chance here.
  if (!open_ && !open_output()) throw PlaybackError("Audio output unavailable: " + open_error_);
  Mix_Music* next = Mix_LoadMUS(path.c_str());
  if (next == nullptr) throw PlaybackError(Mix_GetError());
  Mix_HaltMusic();
  if (music_ != nullptr) Mix_FreeMusic(music_);
  music_ = next;
  if (Mix_PlayMusic(music_, 0) != 0) throw PlaybackError(Mix_GetError());
}

void AudioPlayer::stop() {
  if (open_) Mix_HaltMusic();
}

}  // namespace audio
