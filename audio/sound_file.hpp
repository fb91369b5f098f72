#pragma once
// Reading a bell's sound file whole into memory. Run on a thread of its own
// (FileLoader): a file on a network share can make any of these calls wait
// without end.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace audio {

inline constexpr size_t kMaxSoundFileBytes = 64u << 20;  // a bell is seconds long

struct SoundFileResult {
  enum class Status { loaded, missing, failed };
  Status status = Status::failed;
  std::shared_ptr<const std::string> bytes;  // when loaded
  std::string error;                         // when failed
  // When missing: the folders a name without one was looked for in (none for a path
  // that names its folder).
  std::vector<std::string> looked_in{};
  // When loaded and decoded: the sound's length, and whether it is silent.
  double seconds = 0;
  bool silent = false;

  static SoundFileResult failure(std::string why) {
    return {Status::failed, nullptr, std::move(why)};
  }
};

// Opens the path without waiting for a writer or a device (O_NONBLOCK) and
// refuses what the opened descriptor shows is not a regular file, or a file
// over max_bytes. No file at the path (or an empty path) is "missing". A name
// without a folder ("alert.mp3") is looked for in the working directory, then,
// when also_in is given, in that folder: the executable's, where the default
// sounds are installed.
SoundFileResult read_sound_file(const std::string& path, size_t max_bytes = kMaxSoundFileBytes,
                                const std::string& also_in = {});

// A file's size as a file manager shows it ("106 MB"), rounded up, or down for a bound.
std::string file_size_text(unsigned long long bytes, bool round_up);

}  // namespace audio
