#pragma once
// Replacing a file's whole content without ever leaving a half-written file:
// a temporary file in the same directory, flushed and synced, renamed over.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <sys/types.h>

namespace platform {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a new file's permission bits are set: exactly the bits given, set on its descriptor
// (a file system that cannot hold them fails the write), or as open() makes any new file:
// the bits given less the process's umask, or what the file system gives (a FAT folder has
// one mode for every file).
enum class Permissions { exactly, less_umask };

// Who a new file is given to (only root may give a file away).
struct FileOwner {
  uid_t uid;
  gid_t gid;
};

// Writes content to path atomically with the given permission bits, and owned by owner
// when one is given (the new file belongs to it before it takes the name). Throws
// FileError with a description; on failure the old file is as it was.
void write_file_atomically(const std::filesystem::path& path, std::string_view content,
                           mode_t mode, Permissions how = Permissions::exactly,
                           std::optional<FileOwner> owner = std::nullopt);

// Removes the temporary files that write_file_atomically(path, ...) calls left
// when the process was killed mid-write: regular files beside path whose names
// are exactly its temporary pattern ("." + file name + "." + six letters or
// digits). Anything else stays, and a failure to remove one is ignored.
void remove_stale_temp_files(const std::filesystem::path& path);

// The whole content of a file. Throws FileError.
std::string read_whole_file(const std::filesystem::path& path);

}  // namespace platform
