#include "audio/sound_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace audio {

namespace {

std::string size_text(size_t bytes) {
  if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

SoundFileResult read_sound_file(const std::string& path, size_t max_bytes) {
  if (path.empty()) return {SoundFileResult::Status::missing, nullptr, {}};
  // O_NONBLOCK: a FIFO opens without a writer and a device without waiting for it;
  // neither is read, since only a regular file passes the check below.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return {SoundFileResult::Status::missing, nullptr, {}};
    return SoundFileResult::failure(std::strerror(err));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return SoundFileResult::failure(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return SoundFileResult::failure("not a regular file");
  const std::string too_large = "larger than " + size_text(max_bytes);
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > max_bytes) {
    return SoundFileResult::failure(too_large);
  }
  // The size is a hint only: the file may grow or shrink while it is read.
  auto bytes = std::make_shared<std::string>();
  bytes->resize(static_cast<size_t>(st.st_size) + 1);
  size_t have = 0;
  while (true) {
    if (have == bytes->size()) {
      if (have > max_bytes) return SoundFileResult::failure(too_large);
      bytes->resize(std::min(max_bytes + 1, have * 2 + 4096));
    }
    const ssize_t n = ::read(fd.get(), &(*bytes)[have], bytes->size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SoundFileResult::failure(std::strerror(errno));
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  if (have > max_bytes) return SoundFileResult::failure(too_large);
  bytes->resize(have);
  return {SoundFileResult::Status::loaded, std::move(bytes), {}};
}

}  // namespace audio
