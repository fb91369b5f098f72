#pragma once
// Reading the program's own small files (the bell log, the run record) as every file
// Tolvane reads is read: opened without waiting for a writer or a device (O_NONBLOCK),
// a regular file only, and a size cap. Each call may still wait in the kernel (a share
// that stopped answering), so callers run it off the loop's thread (OffLoop), which
// bounds the wait.
#include <cstddef>
#include <filesystem>
#include <string>

namespace store {

// How long a read off the loop's thread is waited for.
inline constexpr int kReadWithinMs = 5000;

struct ReadResult {
  enum class Status { missing, loaded, failed };
  Status status = Status::failed;
  std::string text;   // when loaded
  std::string error;  // when failed: one line, naming the file
  bool cut = false;   // loaded from its tail: the older part was left out
};

// The whole file, or a failure when it holds more than max_bytes.
ReadResult read_small_file(const std::filesystem::path& path, std::size_t max_bytes);
// The newest max_bytes of the file at most, starting at a line's start when cut.
ReadResult read_file_tail(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace store
