#pragma once
// Reading a bell's sound file whole into memory. Run on a thread of its own
// (FileLoader): a file on a network share can make any of these calls wait
// without end.
#include <cstddef>
#include <memory>
#include <string>

namespace audio {

inline constexpr size_t kMaxSoundFileBytes = 64u << 20;  // a bell is seconds long

struct SoundFileResult {
  enum class Status { loaded, missing, failed };
  Status status = Status::failed;
  std::shared_ptr<const std::string> bytes;  // when loaded
  std::string error;                         // when failed

  static SoundFileResult failure(std::string why) {
    return {Status::failed, nullptr, std::move(why)};
  }
};

// Opens the path without waiting for a writer or a device (O_NONBLOCK) and
// refuses what the opened descriptor shows is not a regular file, or a file
// over max_bytes. No file at the path (or an empty path) is "missing".
SoundFileResult read_sound_file(const std::string& path, size_t max_bytes = kMaxSoundFileBytes);

}  // namespace audio
