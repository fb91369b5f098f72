#include "audio/sdl_mixer.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <chrono>

#include "audio/audio_output.hpp"
#include "audio/sound_server.hpp"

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

// On the worker, the server may take this long to answer; the player's own bound on a
// play's answer is longer.
constexpr std::chrono::milliseconds kServerWait{2000};
constexpr std::chrono::milliseconds kIdleServerWait{500};

std::string mixer_error() {
  std::string text = Mix_GetError();
  return text.empty() ? "Unknown audio error" : text;
}

}  // namespace

SdlMixer::~SdlMixer() { free_music(); }

bool SdlMixer::prepare_output(std::string& error) {
  no_output_ = false;
  if (!sdl_goes_through_sound_server()) return true;
  const SoundServerReport report = probe_sound_server(kServerWait);
  if (!report.usable()) {
    // SDL's audio is not started on such a server, and an output already open is
    // left as it is (audio/sound_server.hpp says why).
    error = report.reason();
    no_output_ = true;
    return false;
  }
  if (!open_) {
    close_when_idle_ = report.status == SoundServerReport::Status::real_output && !report.pipewire;
    // SDL's PulseAudio back end speaks to the server just asked, pipewire-pulse
    // included; SDL_AUDIODRIVER still wins.
    if (report.status == SoundServerReport::Status::real_output) {
      SDL_SetHint(SDL_HINT_AUDIODRIVER, "pulseaudio");
    } else {
      SDL_ResetHint(SDL_HINT_AUDIODRIVER);  // no server: SDL chooses as it always has
    }
  }
  return true;
}

bool SdlMixer::open(std::string& error) {
  if (open_ && !output_lost()) return true;
  if (open_) close_output();  // lost since: opened afresh
  if (!prepare_output(error)) {
    open_error_ = error;
    return false;
  }
  // The program's own handlers end it on SIGTERM and SIGINT; SDL's would swallow them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = open_error_ = SDL_GetError();
    return false;
  }
  if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, 2048) != 0) {
    error = open_error_ = mixer_error();
    // SDL keeps the back end it chose at its start (ALSA, when no sound server was up
    // yet); started afresh at the next try, it chooses again, the server that came since.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  open_ = true;
  device_ = find_mixer_device();
  open_error_.clear();
  return true;
}

bool SdlMixer::output_lost() const {
  // SDL marks a device it lost as stopped; the mixer never pauses or stops its own.
  return open_ && device_ != 0 && SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING;
}

void SdlMixer::free_music() {
  if (music_ != nullptr) {
    Mix_HaltMusic();
    Mix_FreeMusic(music_);
    music_ = nullptr;
  }
  playing_ = SoundData{};
}

void SdlMixer::close_output() {
  free_music();
  Mix_CloseAudio();
  // A fresh start of the audio subsystem also reconnects to a sound server that restarted.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  open_ = false;
  device_ = 0;
}

bool SdlMixer::load_and_play(const SoundData& sound, std::string& error) {
  // An output that failed at start (no device yet) or was lost since gets another chance here.
  if (!open_) {
    std::string why;
    if (!open(why)) {
      // The check before the open has said why already when it was the server.
      error = no_output_ ? why : "Audio output unavailable: " + why;
      no_output_ = true;
      return false;
    }
  }
  if (sound.bytes->empty()) {
    error = kNotPlayable;  // SDL would say its "Parameter 'size' is invalid"
    return false;
  }
  // The sound was decoded on the reader into a plain PCM WAV (audio/sound_decoder.hpp),
  // so SDL_mixer's own decoders, which disagree with each other about the same
  // file, play no part; it is read from memory as it plays.
  SDL_RWops* source =
      SDL_RWFromConstMem(sound.bytes->data(), static_cast<int>(sound.bytes->size()));
  if (source == nullptr) {
    error = SDL_GetError();
    return false;
  }
  Mix_Music* next = Mix_LoadMUSType_RW(source, MUS_WAV, 1);
  if (next == nullptr) {
    // SDL_mixer's own text ("Unknown WAVE format") tells the operator nothing.
    error = kNotPlayable;
    return false;
  }
  free_music();
  music_ = next;
  playing_ = sound;
  if (Mix_PlayMusic(music_, 0) != 0) {
    error = mixer_error();
    return false;
  }
  return true;
}

bool SdlMixer::play(const SoundData& sound, std::string& error) {
  // A closed output is checked by open() as it reopens.
  if (open_ && !prepare_output(error)) return false;
  if (output_lost()) close_output();
  if (load_and_play(sound, error)) return true;
  // The output may have gone between the check and the play: reopen once and try again.
  if (!output_lost()) return false;
  close_output();
  return load_and_play(sound, error);
}

void SdlMixer::idle() {
  // On PulseAudio itself SDL's audio is kept only while a sound plays; under
  // PipeWire it stays open (audio/sound_server.hpp says why).
  if (!open_ || !close_when_idle_) return;
  if (!output_lost() && Mix_PlayingMusic() != 0) return;
  // A server that does not answer would hold the close; it is tried again later.
  if (probe_sound_server(kIdleServerWait).status == SoundServerReport::Status::no_answer) return;
  close_output();
}

void SdlMixer::halt() {
  if (open_) Mix_HaltMusic();
}

void SdlMixer::close() {
  if (open_) close_output();
}

}  // namespace audio
