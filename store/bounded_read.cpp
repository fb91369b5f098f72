#include "store/bounded_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace store {

namespace {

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

ReadResult failure(std::string why) {
  ReadResult r;
  r.error = std::move(why);
  return r;
}

std::string describe(const std::string& what, const std::filesystem::path& path, int err) {
  return what + " " + path.string() + ": " + std::strerror(err);
}

std::string size_text(std::size_t bytes) {
  if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// tail: read the newest max_bytes of a longer file instead of refusing it.
ReadResult read_bounded(const std::filesystem::path& path, std::size_t max_bytes, bool tail) {
  // O_NONBLOCK: a FIFO opens without a writer and a device without waiting for it;
  // neither is read, since only a regular file passes the check below.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    const int err = errno;
    if (err == ENOENT) {
      ReadResult r;
      r.status = ReadResult::Status::missing;
      return r;
    }
    return failure(describe("Cannot open", path, err));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failure(describe("Cannot read", path, errno));
  if (S_ISDIR(st.st_mode)) return failure(path.string() + " is a folder, not a file");
  if (!S_ISREG(st.st_mode)) return failure(path.string() + " is not a regular file");
  const std::size_t size = st.st_size < 0 ? 0 : static_cast<std::size_t>(st.st_size);
  if (size > max_bytes && !tail) {
    return failure(path.string() + " is larger than " + size_text(max_bytes));
  }
  const off_t from = size > max_bytes ? static_cast<off_t>(size - max_bytes) : 0;
  // The size is a hint: the file may grow while it is read. Never more than max_bytes.
  ReadResult r;
  r.text.resize(std::min(size, max_bytes) + 1);
  std::size_t have = 0;
  while (have < r.text.size()) {
    const ssize_t n = ::pread(fd.get(), &r.text[have], r.text.size() - have, from + static_cast<off_t>(have));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(describe("Cannot read", path, errno));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > max_bytes) {
    if (!tail) return failure(path.string() + " is larger than " + size_text(max_bytes));
    have = max_bytes;  // it grew meanwhile; what came after the size read is left for later
  }
  r.text.resize(have);
  if (from > 0) {
    r.cut = true;
    char before = '\n';
    if (::pread(fd.get(), &before, 1, from - 1) != 1 || before != '\n') {
      const std::size_t eol = r.text.find('\n');
      r.text.erase(0, eol == std::string::npos ? r.text.size() : eol + 1);
    }
  }
  r.status = ReadResult::Status::loaded;
  return r;
}

}  // namespace

ReadResult read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
  return read_bounded(path, max_bytes, false);
}

ReadResult read_file_tail(const std::filesystem::path& path, std::size_t max_bytes) {
  return read_bounded(path, max_bytes, true);
}

}  // namespace store
