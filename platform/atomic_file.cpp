#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace platform {
namespace {

std::string describe(const std::string& what, const std::filesystem::path& path, int err) {
  return what + " " + path.string() + ": " + std::strerror(err);
}

constexpr const char* kTempSuffix = "XXXXXX";  // what mkstemp replaces
constexpr size_t kTempRandomLength = 6;

std::string temp_prefix(const std::filesystem::path& path) {
  return "." + path.filename().string() + ".";
}

// mkstemp fills its six places from letters and digits only.
bool is_temp_name(const std::string& name, const std::string& prefix) {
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

void remove_stale_temp_files(const std::filesystem::path& path) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  const std::string prefix = temp_prefix(path);
  std::error_code ec;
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
                           mode_t mode) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::string temp = (dir / (temp_prefix(path) + kTempSuffix)).string();
  int fd = mkstemp(temp.data());
  if (fd < 0) throw FileError(describe("Cannot create a file in", dir, errno));

  auto fail = [&](const std::string& what) {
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
  if (fchmod(fd, mode) != 0) fail("Cannot set permissions of");
  if (fsync(fd) != 0) fail("Cannot sync");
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

}  // namespace platform
