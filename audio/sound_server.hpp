#pragma once
// What the PulseAudio-protocol sound server (PulseAudio itself, or PipeWire's
// pipewire-pulse) says about the default output, asked through libpulse with a
// bounded wait. The player (SdlMixer) asks before it starts SDL's audio and
// before each sound, because of what SDL and the servers do. Each workaround,
// with what it was seen on (Debian 12: SDL 2.26.5, SDL_mixer 2.6.2, PulseAudio
// 16.1, PipeWire 0.3.65 with WirePlumber 0.4.13); each can go once the versions
// in use no longer do what it names, as the whole-program tests in
// tests/program/sound_server_test.py, pipewire_sound_test.py and
// silent_sound_server_test.py show.
//
// - No sink: SDL's PulseAudio back end copies the server's default sink name
//   with SDL_strdup while SDL_InitSubSystem(SDL_INIT_AUDIO) runs, and again in
//   its device watcher whenever a sink or source changes; a server with no sink
//   names none, and the process dies (SIGSEGV). So SDL's audio is not started on
//   such a server, and on PulseAudio itself it is closed between sounds, so
//   that no watcher is left running when the last sink goes (a microphone
//   changing then killed it). Debian's default.pa and pipewire-pulse load
//   module-always-sink, which hides this; a configuration without it does not.
// - No answer: SDL's PulseAudio back end waits for the server without a time
//   limit, in SDL_InitSubSystem and in Mix_OpenAudio; a server that accepts the
//   connection and never answers would hold it for ever. So the probe has a
//   deadline, SDL is called on the audio worker's thread only, and an open
//   output is not closed while the server does not answer.
// - The dummy output: with no speaker left, module-always-sink's null sink
//   ("auto_null") is the default; a sound plays to it without error and nobody
//   hears it. So it counts as no output, and the bell's box says so. Under
//   PipeWire with no sink at all a stream also plays without error, linked to
//   nothing: the default sink it names ("@DEFAULT_SINK@") does not exist.
// - PipeWire: SDL's own PipeWire back end waits inside Mix_OpenAudio for a
//   device when there is none, so SDL is sent to its PulseAudio back end,
//   which pipewire-pulse serves. There the output stays open between sounds:
//   closing a stream whose sink went away waits without end (SDL's close joins
//   its audio thread, which waits for room that never comes); PipeWire moves
//   the stream to the next default sink that appears.
// - SDL keeps the back end it chose when its audio started (ALSA, when the
//   server was not up yet): an open that failed quits SDL's audio, so that the
//   next sound starts it afresh and it chooses again.
#include <chrono>
#include <string>

namespace audio {

struct SoundServerReport {
  enum class Status {
    no_server,     // nothing speaks the protocol here: SDL picks its back end as it would
    no_answer,     // a server was reached but did not answer in time
    no_sink,       // the server has no default sink (or the one it names does not exist)
    dummy_output,  // the default sink is the fallback that module-always-sink loads
    real_output,   // the default sink is some other sink
  };
  Status status = Status::no_server;
  std::string default_sink;  // the default sink's name, for dummy_output and real_output
  std::string detail;        // libpulse's text, for no_server
  bool pipewire = false;     // the server is PipeWire's pipewire-pulse, not PulseAudio itself

  // Whether the output may be used now: a real sink, or no server at all (SDL then
  // goes to ALSA or another back end, as it always has).
  bool usable() const { return status == Status::real_output || status == Status::no_server; }
  // Why a sound cannot be heard, for the operator; empty when usable().
  std::string reason() const;
};

// Asks the server that libpulse finds (PULSE_SERVER, the client configuration, then
// the socket in XDG_RUNTIME_DIR), never starting one, and gives up after the timeout.
SoundServerReport probe_sound_server(std::chrono::milliseconds timeout);

// Whether SDL's audio goes through the sound server: SDL's own choice (PulseAudio
// first), or an SDL_AUDIODRIVER list naming PulseAudio or PipeWire. The disk
// writer, the dummy driver or ALSA, when named, do not.
bool sdl_goes_through_sound_server();

// The name module-always-sink gives its sink, from the module's argument text.
std::string always_sink_name(const std::string& module_argument);

}  // namespace audio
