/*
 * Writes go to a hidden sibling file that takes over the target's name only after its content,
 * permissions and sync have succeeded. Each failure before that removes the sibling and throws
 * FileError, leaving the target untouched. Reading takes the whole file into a string, bytes
 * unchanged.
 */
#include "schedule/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace schedule {
namespace {

std::string describe(const std::string& what, const std::filesystem::path& path, int err) {
  return what + " " + path.string() + ": " + std::strerror(err);
}

}  // namespace

void write_file_atomically(const std::filesystem::path& path, std::string_view content,
                           mode_t mode) {
  std::filesystem::path dir = path.parent_path();
  // A bare name such as "bells.json" has no parent, and its temporary file becomes
  // "./.bells.json.XXXXXX" with the X's filled in by mkstemp. Sharing the directory matters
  // because rename cannot cross file systems.
  if (dir.empty()) dir = ".";
  std::string temp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(temp.data());
  if (fd < 0) throw FileError(describe("Cannot create a file in", dir, errno));

  auto fail = [&](const std::string& what) {
    // Saved first, since close and unlink may overwrite errno.
    int err = errno;
    close(fd);
    unlink(temp.c_str());
    throw FileError(describe(what, temp, err));
  };
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write");
    }
    // A write may be partial: if 6 of 10 bytes go out, the next round sends the last 4.
    p += n;
    left -= static_cast<size_t>(n);
  }
  // mkstemp creates the file for its owner alone; fchmod then sets mode without applying the
  // umask.
  if (fchmod(fd, mode) != 0) fail("Cannot set permissions of");
  if (fsync(fd) != 0) fail("Cannot sync");
  // Not passed to fail, which would close the descriptor a second time.
  if (close(fd) != 0) {
    int err = errno;
    unlink(temp.c_str());
    throw FileError(describe("Cannot close", temp, err));
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    throw FileError(describe("Cannot replace", path, err));
  }
  // Make the rename itself durable; a failure here leaves a complete file either way.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError(describe("Cannot open", path, errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw FileError(describe("Cannot read", path, errno));
  return text.str();
}

}  // namespace schedule
