#include "audio/audio_player.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "audio/sound_server.hpp"

namespace audio {

namespace {

// The probe runs on the event loop's thread, so it may hold it this long at most.
constexpr std::chrono::milliseconds kServerWait{500};

// Whether SDL's audio goes through the sound server: its own choice (PulseAudio
// first), or a list naming PulseAudio or PipeWire. The disk writer, the dummy
// driver or ALSA, when named, do not.
bool sdl_uses_sound_server() {
  const char* named = std::getenv("SDL_AUDIODRIVER");
  if (named == nullptr || *named == '\0') return true;
  std::istringstream list(named);
  for (std::string driver; std::getline(list, driver, ',');) {
    if (driver == "pulseaudio" || driver == "pulse" || driver == "pipewire") return true;
  }
  return false;
}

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

bool AudioPlayer::prepare_output(std::string& error) {
  if (!sdl_uses_sound_server()) return true;
  const SoundServerReport report = probe_sound_server(kServerWait);
  if (!report.usable()) {
    // SDL's audio is never started here (SDL 2.26 dies on a server with no default
    // sink, and waits on one that does not answer). An output already open is left
    // as it is: under PipeWire a stream whose sink went away waits for space that
    // never comes, and closing it would wait for that thread without end. Both
    // servers move it to the next default sink that appears.
    error = report.reason();
    return false;
  }
  if (!open_) {
    // SDL's PipeWire back end waits inside the open for a device; its PulseAudio one
    // speaks to the server just asked, PipeWire's included. SDL_AUDIODRIVER still wins.
    if (report.status == SoundServerReport::Status::real_output) {
      SDL_SetHint(SDL_HINT_AUDIODRIVER, "pulseaudio");
    } else {
      SDL_ResetHint(SDL_HINT_AUDIODRIVER);  // no server: SDL chooses as it always has
    }
  }
  return true;
}

bool AudioPlayer::open_output() {
  if (open_) return true;
  if (!prepare_output(open_error_)) return false;
  return start_output();
}

bool AudioPlayer::start_output() {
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
  if (!open_ && !start_output()) throw OutputUnavailable("Audio output unavailable: " + open_error_);
  Mix_Music* next = Mix_LoadMUS(path.c_str());
  if (next == nullptr) throw PlaybackError(Mix_GetError());
  Mix_HaltMusic();
  if (music_ != nullptr) Mix_FreeMusic(music_);
  music_ = next;
  if (Mix_PlayMusic(music_, 0) != 0) throw PlaybackError(Mix_GetError());
}

void AudioPlayer::play_file(const std::string& path) {
  std::string why;
  if (!prepare_output(why)) throw OutputUnavailable(why);
  if (output_lost()) close_output();
  try {
    load_and_play(path);
  } catch (const PlaybackError&) {
    // The output may have gone between the check and the play: reopen once and try again.
    if (!output_lost()) throw;
    close_output();
    if (!prepare_output(why)) throw OutputUnavailable(why);
    load_and_play(path);
  }
}

std::string AudioPlayer::output_problem() {
  if (sdl_uses_sound_server()) {
    // Only asks: what plays now goes on playing.
    const SoundServerReport report = probe_sound_server(kServerWait);
    if (!report.usable()) return report.reason();
  }
  if (!open_ && !open_output()) return open_error_.empty() ? "no sound output" : open_error_;
  return {};
}

void AudioPlayer::stop() {
  if (open_) Mix_HaltMusic();
}

}  // namespace audio
