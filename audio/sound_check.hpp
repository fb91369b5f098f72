#pragma once
// Whether a file's bytes are a sound the player can play, found without the
// music stream: SDL_mixer decodes only once its output is open, so the check
// runs the decoders it is built on (libmpg123, libvorbisfile, libFLAC) apart
// from it, on whatever thread asks, and reads a WAV file's format as its own WAV
// reader does. The decoder is chosen as the player chooses it: by the name's
// extension, else by the bytes.
#include <string>

namespace audio {

// The decoder a file's name asks SDL_mixer for (none: it looks at the bytes).
enum class NamedType { none, wav, mp3, ogg, flac, opus, midi };
NamedType type_from_name(const std::string& path);

// Empty when the bytes, played under that path, are MP3, WAV, OGG (Vorbis) or
// FLAC that decodes to sound; else kNotPlayable.
std::string check_playable(const std::string& path, const std::string& bytes);

}  // namespace audio
