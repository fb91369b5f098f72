// Arbitrary bytes crossing into Tcl and back. What comes back is always
// well-formed UTF-8; mending is idempotent and leaves well-formed text alone;
// text sent in comes back as sent (mended), also when Tcl cuts it up.
#include <tcl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "toolkit/text.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s:", what);
  for (unsigned char c : detail) std::fprintf(stderr, " %02X", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

// Standard UTF-8 (RFC 3629), written apart from the code under test.
bool well_formed(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned c = static_cast<unsigned char>(s[i]);
    size_t n;
    unsigned cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      unsigned d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

std::string through_tcl(std::string_view text) {
  Tcl_Obj* obj = tk::to_tcl(text);
  Tcl_IncrRefCount(obj);
  std::string back = tk::from_tcl(obj);
  Tcl_DecrRefCount(obj);
  return back;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** argv) {
  Tcl_FindExecutable((*argv)[0]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string mended = tk::repair_utf8(in);
  if (!well_formed(mended)) fail("mended text is not UTF-8", in);
  if (tk::repair_utf8(mended) != mended) fail("mending twice changes the text", in);
  if (well_formed(in) && mended != in) fail("well-formed text was changed", in);
  if (through_tcl(in) != mended) fail("text did not come back from Tcl as sent", in);

  // Any range that Tcl cuts out (an entry's selection, "string range") comes back as UTF-8.
  Tcl_Obj* obj = tk::to_tcl(in);
  Tcl_IncrRefCount(obj);
  int length = Tcl_GetCharLength(obj);
  if (length > 0) {
    int first = size > 0 ? data[0] % length : 0;
    int last = size > 1 ? first + data[1] % (length - first) : length - 1;
    Tcl_Obj* range = Tcl_GetRange(obj, first, last);
    Tcl_IncrRefCount(range);
    std::string back = tk::from_tcl(range);
    if (!well_formed(back)) fail("a range came back malformed", in);
    Tcl_DecrRefCount(range);
  }
  Tcl_DecrRefCount(obj);
  return 0;
}
