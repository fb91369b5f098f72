#pragma once
// What the PulseAudio-protocol sound server (PulseAudio itself, or PipeWire's
// pipewire-pulse) says about the default output, asked through libpulse with a
// bounded wait. SDL 2.26's PulseAudio back end dies when the server has no
// default sink and waits without end on a server that does not answer, and a
// sound played to the server's fallback dummy sink reaches no speaker: so the
// player asks here before it starts SDL's audio and before each sound.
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
