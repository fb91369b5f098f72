#pragma once
// The one decoder of a sound file's bytes, behind a bell's play and the check of a
// chosen file alike, so that the two cannot disagree. The format is taken from the
// bytes (audio/sound_format.hpp); WAV, AIFF and FLAC are decoded by libsndfile, MP3
// by libmpg123, Ogg Vorbis by libvorbisfile, Opus by libopusfile and FLAC in Ogg by
// libFLAC, and the whole sound comes out as a plain 16-bit PCM WAV in memory, which
// SDL_mixer's WAV reader plays as it is.
// Run on a reader thread: a long file takes a while.
#include <cstddef>
#include <memory>
#include <string>

namespace audio {

// About 12 minutes of CD-quality stereo: beyond a bell's needs, within a bell PC's memory.
inline constexpr size_t kMaxDecodedBytes = 128u << 20;
// A sound whose loudest sample is below this is silent: a recorder left on mute.
inline constexpr double kSilentBelowDbfs = -50.0;

struct DecodedSound {
  std::string problem;  // empty when it decoded; else why not, in the operator's words
  std::shared_ptr<const std::string> wav;  // the whole sound, when it decoded
  double seconds = 0;
  bool silent = false;  // decoded, and nothing in it reaches kSilentBelowDbfs
};

// Decodes the whole of a file's bytes; the sound decoded may take max_decoded
// bytes at most, its WAV header aside.
DecodedSound decode_sound(const std::string& bytes, size_t max_decoded = kMaxDecodedBytes);

// Why a silent sound of that length is no bell's sound.
std::string silent_sound_text(double seconds);

// A length as the operator reads it: "2.5 seconds", "15 min 20 s".
std::string duration_text(double seconds);

}  // namespace audio
