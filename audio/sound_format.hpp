#pragma once
// What a file holds, told from its first bytes and never from its name: a bell's
// sound is often copied, renamed or saved under the wrong extension by a website
// or a phone, and what the bytes say is what plays.
#include <cstddef>
#include <string>
#include <string_view>

namespace audio {

enum class SoundKind {
  wav,       // RIFF, RF64 or BW64 WAVE, Broadcast WAV included
  aiff,      // AIFF and AIFF-C
  mpeg,      // MPEG audio (MP3, and MP2 or MP1 as broadcast tools write them)
  vorbis,    // Ogg Vorbis
  opus,      // Ogg Opus
  flac,      // FLAC
  ogg_flac,  // FLAC in an Ogg container
  foreign,   // a sound or video format Tolvane does not play; name says which
  none,      // no sound format at all
};

struct SoundFormat {
  SoundKind kind = SoundKind::none;
  // The format as an office knows it, with its article ("an MP3", "a WMA (Windows
  // Media)"), for the operator's texts.
  std::string name;
  // Where the sound's own bytes begin: after ID3 tags, or after leading bytes that
  // belong to no frame (as some tools leave before an MP3's first frame).
  size_t offset = 0;
};

SoundFormat identify_sound(std::string_view bytes);

// Whether a valid MPEG audio frame header begins at that offset.
bool mpeg_header_at(std::string_view bytes, size_t at);

}  // namespace audio
