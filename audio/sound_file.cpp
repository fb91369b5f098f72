/*
 * Loads a whole sound file into memory under a size limit and words the sizes and folders for
 * messages about it. A path is opened first, then checked through the open descriptor, then read
 * until end of file. A bare name that is missing gets a second try in another folder. Each outcome
 * comes back as a status in the result, with failures carrying their text.
 */
#include "audio/sound_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/descriptor.hpp"

namespace audio {

// Units are decimal, and the rounding direction keeps a refusal readable: against a limit of
// 67108864 bytes, a file one byte larger reads "68 MB" and the limit "67 MB".
std::string file_size_text(unsigned long long bytes, bool round_up) {
  const auto whole = [round_up](double v) { return round_up ? std::ceil(v) : std::floor(v); };
  char text[48];
  if (bytes >= 1000000000ull) {
    // Dividing by 1e8 rounds in tenths of a GB: 1540000000 rounded up gives 16, shown as "1.6 GB".
    std::snprintf(text, sizeof text, "%.1f GB", whole(bytes / 1e8) / 10);
  } else if (bytes >= 1000000ull) {
    std::snprintf(text, sizeof text, "%.0f MB", whole(bytes / 1e6));
  } else if (bytes >= 1000ull) {
    std::snprintf(text, sizeof text, "%.0f kB", whole(bytes / 1e3));
  } else {
    std::snprintf(text, sizeof text, "%llu bytes", bytes);
  }
  return text;
}

std::string looked_in_text(const std::vector<std::string>& folders) {
  std::string text;
  // Two folders give " in /a or in /b"; an empty list gives an empty text.
  for (size_t i = 0; i < folders.size(); ++i) text += (i == 0 ? " in " : " or in ") + folders[i];
  return text;
}

namespace {

using platform::Descriptor;

SoundFileResult read_file_at(const std::string& path, size_t max_bytes);

}  // namespace

SoundFileResult read_sound_file(const std::string& path, size_t max_bytes,
                                const std::string& also_in) {
  if (path.empty()) return {SoundFileResult::Status::missing, nullptr, {}};
  SoundFileResult result = read_file_at(path, max_bytes);
  // Only a missing file leads to the second folder; one that exists but fails to open or read is
  // reported as it is.
  if (result.status != SoundFileResult::Status::missing || also_in.empty() ||
      path.find('/') != std::string::npos) {
    return result;
  }
  // Installed, the default sounds lie beside the program, wherever it was started from.
  result = read_file_at(also_in + "/" + path, max_bytes);
  if (result.status == SoundFileResult::Status::missing) {
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    // When both folders are the same text, it is listed once.
    if (!ec && here != also_in) result.looked_in.push_back(here);
    result.looked_in.push_back(also_in);
  }
  return result;
}

namespace {

SoundFileResult read_file_at(const std::string& path, size_t max_bytes) {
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
  const auto too_large = [max_bytes](unsigned long long size) {
    return SoundFileResult::failure("the file is " + file_size_text(size, true) +
                                    "; Tolvane takes sound files up to " +
                                    file_size_text(max_bytes, false));
  };
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > max_bytes) {
    return too_large(static_cast<unsigned long long>(st.st_size));
  }
  // The size is a hint only: the file may grow or shrink while it is read.
  auto bytes = std::make_shared<std::string>();
  // The spare byte lets an unchanged file reach end of file without growing the buffer: 100 bytes
  // fill 100 of 101, and the next read returns 0.
  bytes->resize(static_cast<size_t>(st.st_size) + 1);
  size_t have = 0;
  while (true) {
    if (have == bytes->size()) {
      if (have > max_bytes) return too_large(have);
      // Capped one byte past the limit, enough to prove the file too large. The check above
      // guarantees growth here, so read is never asked for 0 bytes, which would look like end of
      // file.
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
  if (have > max_bytes) return too_large(have);
  bytes->resize(have);
  return {SoundFileResult::Status::loaded, std::move(bytes), {}};
}

}  // namespace

}  // namespace audio
