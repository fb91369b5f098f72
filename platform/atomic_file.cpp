/*
 * Replaces a file by filling a randomly named sibling, syncing it and renaming it over the target,
 * so whoever opens the path gets the old content or the new. The sibling's name pattern ties the
 * writer to the clean-up that deletes leftovers, so both must change together. Write and read
 * failures surface as FileError with the system's reason, while the clean-up reports nothing.
 */
#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

std::string describe(const std::string& what, const std::filesystem::path& path, int err) {
  return what + " " + path.string() + ": " + std::strerror(err);
}

constexpr size_t kTempRandomLength = 6;
constexpr char kTempLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string temp_prefix(const std::filesystem::path& path) {
  return "." + path.filename().string() + ".";
}

// A new temporary file beside the target, named as mkstemp names them (six letters or
// digits), but created with the mode given, so that the kernel applies the umask itself and
// no process-wide setting is touched. Returns its descriptor, or -1 with errno set.
int create_temp_file(const std::filesystem::path& dir, const std::string& prefix, mode_t mode,
                     std::string& name) {
  // Only a name already taken leads to another try; other errors return at once with errno intact
  // for the caller's message.
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kTempRandomLength];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    std::string leaf = prefix;
    // The minus one keeps the string's closing NUL out of the choice: 62 characters remain, so a
    // byte of 200 gives index 14, 'O'.
    for (unsigned char r : random) leaf += kTempLetters[r % (sizeof kTempLetters - 1)];
    name = (dir / leaf).string();
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// mkstemp fills its six places from letters and digits only.
bool is_temp_name(const std::string& name, const std::string& prefix) {
  // For "a.txt" the prefix ".a.txt." has 7 characters, so only names of exactly 13 can match.
  if (name.size() != prefix.size() + kTempRandomLength) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    char c = name[i];
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

}  // namespace

// Must not run while a write to the same path is under way: it would remove that write's temporary
// file, and the rename would then fail.
void remove_stale_temp_files(const std::filesystem::path& path) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  const std::string prefix = temp_prefix(path);
  std::error_code ec;
  // Names are gathered first and removed after the walk, because deleting entries during a
  // directory iteration may or may not affect what it still yields.
  std::vector<std::filesystem::path> stale;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_temp_name(it->path().filename().string(), prefix)) continue;
    std::error_code type_ec;
    // symlink_status: a link of that name is not a file this program wrote.
    if (std::filesystem::is_regular_file(it->symlink_status(type_ec))) stale.push_back(it->path());
  }
  for (const auto& file : stale) std::filesystem::remove(file, ec);
}

void write_file_atomically(const std::filesystem::path& path, std::string_view content,
                           mode_t mode, Permissions how, std::optional<FileOwner> owner) {
  std::filesystem::path dir = path.parent_path();
  // A bare file name has an empty parent; "." keeps the temporary file in the target's own
  // directory, as rename cannot cross file systems.
  if (dir.empty()) dir = ".";
  std::string temp;
  // With exact permissions the file starts with the owner's read and write bits at most (0644
  // becomes 0600), so other users cannot open it before fchmod widens it.
  int fd = create_temp_file(dir, temp_prefix(path), how == Permissions::exactly ? 0600 & mode : mode,
                            temp);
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
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Ownership goes before the mode, because changing the owner can clear set-ID bits that fchmod
  // then restores.
  if (owner && fchown(fd, owner->uid, owner->gid) != 0) fail("Cannot change the owner of");
  if (how == Permissions::exactly && fchmod(fd, mode) != 0) fail("Cannot set permissions of");
  // The data must reach the disk before the rename, or a crash could leave the final name on
  // incomplete content.
  if (fsync(fd) != 0) fail("Cannot sync");
  // This does not go through fail, which would close the descriptor a second time and might hit
  // one just opened by another thread.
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
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError(describe("Cannot open", path, errno));
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      int err = errno;
      close(fd);
      throw FileError(describe("Cannot read", path, err));
    }
  }
  close(fd);
  return text;
}

}  // namespace platform
