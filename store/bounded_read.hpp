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
  std::string plain;  // when failed: why, in the operator's words, as a clause about "it"
  int err = 0;            // when failed in a call to the system: its errno
  bool too_large = false;  // when failed: it holds more than was allowed
  bool cut = false;   // loaded from its tail: the older part was left out
};

// The whole file, or a failure when it holds more than max_bytes.
ReadResult read_small_file(const std::filesystem::path& path, std::size_t max_bytes);
// read_small_file on a thread of its own, waited for at most within_ms on the calling
// thread, which gives up sooner when an ending signal has come: a share that stopped
// answering, or a signal, answers failed ("not answering" within the time), and the
// thread finishes alone. For what must be read before the loop runs (the settings
// file at the start), or read when asked (the password hash).
ReadResult read_small_file_within(const std::filesystem::path& path, std::size_t max_bytes,
                                  int within_ms = kReadWithinMs);

// The newest max_bytes of the file at most, starting at a line's start when cut.
ReadResult read_file_tail(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace store
