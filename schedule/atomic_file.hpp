#pragma once
// Replacing a file's whole content without ever leaving a half-written file:
// a temporary file in the same directory, flushed and synced, renamed over.
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include <sys/types.h>

namespace schedule {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes content to path atomically with the given permission bits. Throws
// FileError with a description; on failure the old file is as it was.
void write_file_atomically(const std::filesystem::path& path, std::string_view content,
                           mode_t mode);

// The whole content of a file. Throws FileError.
std::string read_whole_file(const std::filesystem::path& path);

}  // namespace schedule
