/*
 * Loads a regular file into memory under a byte cap and reports how it went in a ReadResult.
 * Whole-file and tail reads share one routine, which opens the file, checks its type and size on
 * the open descriptor, then reads from a computed offset. A missing file gets a status of its own,
 * while other troubles carry one text for the error line and one for the operator. The timed
 * variant runs the whole-file read through platform::run_within and shares its result with that
 * work.
 */
#include "store/bounded_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/bounded_wait.hpp"
#include "platform/descriptor.hpp"

namespace store {

namespace {

using platform::Descriptor;

// Leaves status at its default, failed. err stays 0 when no errno applies.
ReadResult failure(std::string why, std::string plain, int err = 0) {
  ReadResult r;
  r.error = std::move(why);
  r.plain = std::move(plain);
  r.err = err;
  return r;
}

ReadResult too_large(const std::filesystem::path& path, std::size_t max_bytes);

// Why a file could not be opened or read, in the operator's words.
std::string plain_errno(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return "Tolvane is not allowed to read it";
    case EIO:
      return "the disk could not read it";
    default:
      return std::string("it could not be read (") + std::strerror(err) + ")";
  }
}

std::string describe(const std::string& what, const std::filesystem::path& path, int err) {
  return what + " " + path.string() + ": " + std::strerror(err);
}

// Uses a larger unit only when it divides exactly, so no limit is rounded: 2048 gives "2 KiB", but
// 1536 gives "1536 bytes".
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
    // Copied at once, since later calls may change errno.
    const int err = errno;
    if (err == ENOENT) {
      ReadResult r;
      r.status = ReadResult::Status::missing;
      return r;
    }
    return failure(describe("Cannot open", path, err), plain_errno(err), err);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    const int err = errno;
    return failure(describe("Cannot read", path, err), plain_errno(err), err);
  }
  // A folder opens for reading without an error, so it is caught here and EISDIR is supplied by
  // hand.
  if (S_ISDIR(st.st_mode)) {
    return failure(path.string() + " is a folder, not a file", "it is a folder, not a file", EISDIR);
  }
  if (!S_ISREG(st.st_mode)) {
    return failure(path.string() + " is not a regular file",
                   "it is not a regular file (a pipe, a device or a socket)");
  }
  const std::size_t size = st.st_size < 0 ? 0 : static_cast<std::size_t>(st.st_size);
  // Refused before a buffer is allocated for it.
  if (size > max_bytes && !tail) return too_large(path, max_bytes);
  const off_t from = size > max_bytes ? static_cast<off_t>(size - max_bytes) : 0;
  // The size is a hint: the file may grow while it is read. Never more than max_bytes.
  ReadResult r;
  // The extra byte shows growth past the cap: with size and cap both 100, filling byte 101 proves
  // the file now holds more than allowed.
  r.text.resize(std::min(size, max_bytes) + 1);
  std::size_t have = 0;
  while (have < r.text.size()) {
    const ssize_t n = ::pread(fd.get(), &r.text[have], r.text.size() - have, from + static_cast<off_t>(have));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      return failure(describe("Cannot read", path, err), plain_errno(err), err);
    }
    // The file ended, perhaps sooner than its size promised; the text is trimmed to what came.
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > max_bytes) {
    if (!tail) return too_large(path, max_bytes);
    have = max_bytes;  // it grew meanwhile; what came after the size read is left for later
  }
  r.text.resize(have);
  // The byte before the start tells whether the first line is whole. With "ab\ncd\n" and a cap of
  // 3, that byte is a newline and "cd\n" stays; with a cap of 2, "d\n" is a fragment and the text
  // ends up empty, yet still loaded. If that byte can't be read, the line counts as cut.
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

ReadResult too_large(const std::filesystem::path& path, std::size_t max_bytes) {
  ReadResult r = failure(path.string() + " is larger than " + size_text(max_bytes),
                         "it is larger than " + size_text(max_bytes));
  r.too_large = true;
  return r;
}

}  // namespace

ReadResult read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
  return read_bounded(path, max_bytes, false);
}

ReadResult read_file_tail(const std::filesystem::path& path, std::size_t max_bytes) {
  return read_bounded(path, max_bytes, true);
}

ReadResult read_small_file_within(const std::filesystem::path& path, std::size_t max_bytes,
                                  int within_ms) {
  // Shared ownership, with path and cap copied, keeps the memory alive for a read that ends after
  // this call has returned.
  auto result = std::make_shared<ReadResult>();
  const platform::Waited waited = platform::run_within(
      [result, path, max_bytes] {
        try {
          *result = read_small_file(path, max_bytes);
        } catch (const std::exception& e) {
          *result = failure("Cannot read " + path.string() + ": " + e.what(), "it could not be read");
        }
      },
      within_ms);
  // The shared result is read only once finished; after a timeout the work may still be writing to
  // it, so the other outcomes build a fresh failure.
  switch (waited) {
    case platform::Waited::finished:
      return *result;
    case platform::Waited::no_thread:
      return failure("Cannot read " + path.string() + ": no thread could be started",
                     "it could not be read (no thread could be started)");
    case platform::Waited::ending:
      return failure("Cannot read " + path.string() + ": the program is ending",
                     "the program was ended while it was read");
    case platform::Waited::timed_out:
      break;
  }
  const std::string within = std::to_string(within_ms / 1000) + " seconds";
  return failure("Cannot read " + path.string() + ": its folder is not answering (not read within " +
                     within + ")",
                 "its folder did not answer within " + within);
}

}  // namespace store
