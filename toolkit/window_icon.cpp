/*
 * Gives the program's windows their default icon from an ICO file. The file is read whole under a
 * time limit, its directory is parsed into records, and the records are ranked by how well they
 * suit the wanted size. Each candidate in turn is rewrapped as a one-image file and offered to Tk
 * until one is accepted. The records hold offsets rather than pixels, so they are only meaningful
 * with the same bytes they were parsed from.
 */
#include "toolkit/window_icon.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>

#include "platform/bounded_wait.hpp"

namespace tk {

namespace {

constexpr size_t kMaxIconFile = 4 * 1024 * 1024;
// How long the icon's file is waited for, as every file of Tolvane's is.
constexpr int kIconReadWithinMs = 5000;

// Little-endian, so bytes 16 00 (hex) give 22. The casts stop bytes above 7F from sign-extending.
// Nothing is bounds-checked here: the caller must know that at + 1 lies inside b.
unsigned read16(std::string_view b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
unsigned long read32(std::string_view b, size_t at) {
  return read16(b, at) | static_cast<unsigned long>(read16(b, at + 2)) << 16;
}
void put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, unsigned long v) {
  put16(out, static_cast<unsigned>(v & 0xFFFF));
  put16(out, static_cast<unsigned>((v >> 16) & 0xFFFF));
}

}  // namespace

std::vector<IcoImage> ico_images(std::string_view bytes) {
  // ICONDIR: reserved 0, type 1 (icon), count; then 16 bytes per image.
  if (bytes.size() < 6 || read16(bytes, 0) != 0 || read16(bytes, 2) != 1) return {};
  const size_t count = read16(bytes, 4);
  std::vector<IcoImage> images;
  // The count is the file's own claim, so the loop also stops where the directory is cut short: 38
  // bytes have room for two entries (6 + 16 * 2), whatever the count says.
  for (size_t i = 0; i < count && 6 + 16 * (i + 1) <= bytes.size(); ++i) {
    const size_t entry = 6 + 16 * i;
    IcoImage image;
    image.entry = entry;
    // A size byte of 0 stands for 256.
    image.width = static_cast<unsigned char>(bytes[entry]) == 0 ? 256 : static_cast<unsigned char>(bytes[entry]);
    image.height =
        static_cast<unsigned char>(bytes[entry + 1]) == 0 ? 256 : static_cast<unsigned char>(bytes[entry + 1]);
    image.size = read32(bytes, entry + 8);
    image.offset = read32(bytes, entry + 12);
    // Subtracting after the offset check cannot wrap, as adding offset and size could. In a
    // 100-byte file, offset 90 with size 20 is skipped because 20 > 10; the other entries are
    // still kept.
    if (image.size == 0 || image.offset > bytes.size() || image.size > bytes.size() - image.offset) continue;
    image.png = bytes.substr(image.offset, 4) == "\x89PNG";
    images.push_back(image);
  }
  return images;
}

// Returns indices into images, best first: those at least pixels on their shorter side, smallest
// first, then the smaller ones, largest first. For sides 16, 48 and 32 with pixels 32 the order is
// 32, 48, 16. PNG entries are left out, and equal sizes keep their file order.
std::vector<size_t> icon_preference(const std::vector<IcoImage>& images, int pixels) {
  std::vector<size_t> large, small;
  for (size_t i = 0; i < images.size(); ++i) {
    if (images[i].png) continue;
    (std::min(images[i].width, images[i].height) >= pixels ? large : small).push_back(i);
  }
  auto side = [&](size_t i) { return std::min(images[i].width, images[i].height); };
  std::stable_sort(large.begin(), large.end(), [&](size_t a, size_t b) { return side(a) < side(b); });
  std::stable_sort(small.begin(), small.end(), [&](size_t a, size_t b) { return side(a) > side(b); });
  large.insert(large.end(), small.begin(), small.end());
  return large;
}

std::string single_image_ico(std::string_view bytes, const IcoImage& image) {
  std::string out;
  out.reserve(22 + image.size);
  put16(out, 0);
  put16(out, 1);
  put16(out, 1);
  // The image's own directory entry, pointing at its data just after the directory.
  out.append(bytes.substr(image.entry, 8));
  put32(out, static_cast<unsigned long>(image.size));
  // 22 is the 6-byte header plus one 16-byte entry, where the image data now starts.
  put32(out, 22);
  out.append(bytes.substr(image.offset, image.size));
  return out;
}

void set_default_icon(Interp& interp, const std::string& path, int pixels) {
  // Opened without waiting for a writer or a device, read only when a regular file, and
  // on a thread of its own within a bound: a FIFO named bell.ico, or a share that stopped
  // answering, must not hold the start.
  struct Read {
    std::string bytes;
    std::string error;
  };
  // Shared with the closure, which also copies path, so neither depends on this stack frame if the
  // wait ends first.
  auto read = std::make_shared<Read>();
  const platform::Waited waited = platform::run_within(
      [read, path] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
          read->error = "cannot open " + path;
          return;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
          ::close(fd);
          read->error = path + " is not a regular file";
          return;
        }
        // The extra byte tells a file of exactly the limit, which is accepted, from a longer one,
        // without reading the rest.
        std::string bytes(kMaxIconFile + 1, '\0');
        size_t have = 0;
        while (have < bytes.size()) {
          const ssize_t n = ::read(fd, &bytes[have], bytes.size() - have);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          have += static_cast<size_t>(n);
        }
        ::close(fd);
        bytes.resize(have);
        read->bytes = std::move(bytes);
      },
      kIconReadWithinMs);
  // Checked before read is touched, since after a timeout the closure may still be writing to it.
  if (waited != platform::Waited::finished) throw TclError(path + " was not read in time");
  if (!read->error.empty()) throw TclError(read->error);
  const std::string bytes = std::move(read->bytes);
  if (bytes.size() > kMaxIconFile) throw TclError(path + " is too large for an icon");
  interp.call({"package", "require", "img::ico"});
  const std::vector<IcoImage> images = ico_images(bytes);
  // Stands when there is no candidate to try; otherwise the last candidate's failure replaces it.
  std::string last_error = path + " holds no icon Tk can read";
  for (size_t index : icon_preference(images, pixels)) {
    try {
      const std::string photo = interp.call(
          {"image", "create", "photo", "-data", Word::bytes(single_image_ico(bytes, images[index])),
           "-format", "ico"});
      interp.call({"wm", "iconphoto", ".", "-default", photo});
      return;
    } catch (const TclError& e) {
      last_error = e.what();
    }
  }
  throw TclError(last_error);
}

}  // namespace tk
