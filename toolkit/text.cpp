/*
 * Carries text between well-formed UTF-8 and Tcl's internal form, and shortens long text for
 * display. Both directions copy plain ASCII straight through; other text goes by Tcl's encoding
 * converter, with repair_utf8 run before it on the way in and after it on the way out. That repair
 * reads one sequence at a time, replaces what cannot stand and writes the result afresh.
 * Shortening works apart from this, counting characters by their lead bytes without decoding them.
 */
#include "toolkit/text.hpp"

#include <tcl.h>

namespace tk {
namespace {

Tcl_Encoding utf8_encoding() {
  // Encodings are process-wide and stay loaded once fetched.
  static Tcl_Encoding enc = Tcl_GetEncoding(nullptr, "utf-8");
  return enc;
}

// Does not check cp: the caller keeps it at or below 0x10FFFF and free of surrogates. For example,
// 0x2026 takes the three-byte branch and becomes E2 80 A6.
void append_code_point(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

constexpr unsigned kReplacement = 0xFFFD;

// Decodes one sequence at s[i], accepting surrogates and overlong NUL (which a
// strict decoder refuses) so the caller can mend them. Returns bytes used, 0 if malformed.
size_t decode(std::string_view s, size_t i, unsigned& cp) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  // The bounds test comes first, so a sequence cut off by the end of s fails here before any byte
  // past it is read.
  auto cont = [&](size_t k) { return k < s.size() && (byte(k) & 0xC0) == 0x80; };
  unsigned b0 = byte(i);
  if (b0 < 0x80) { cp = b0; return 1; }
  if (b0 == 0xC0 && cont(i + 1) && byte(i + 1) == 0x80) { cp = 0; return 2; }
  if (b0 >= 0xC2 && b0 < 0xE0 && cont(i + 1)) {
    cp = ((b0 & 0x1F) << 6) | (byte(i + 1) & 0x3F);
    return 2;
  }
  if (b0 >= 0xE0 && b0 < 0xF0 && cont(i + 1) && cont(i + 2)) {
    cp = ((b0 & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
    // Refuses overlong forms below 0x800 but lets D800 to DFFF through, since repair_utf8 needs
    // both halves to join a pair.
    return cp >= 0x800 ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
    cp = ((b0 & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) | ((byte(i + 2) & 0x3F) << 6) |
         (byte(i + 3) & 0x3F);
    return (cp >= 0x10000 && cp <= 0x10FFFF) ? 4 : 0;
  }
  return 0;
}

bool is_high_surrogate(unsigned cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
bool is_low_surrogate(unsigned cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }

}  // namespace

std::string repair_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned cp = 0;
    size_t n = decode(s, i, cp);
    if (n == 0) {
      append_code_point(out, kReplacement);
      // Skips a single byte, so that a valid character right after the damage is kept: E2 82 41
      // gives two U+FFFD and then A.
      ++i;
      continue;
    }
    if (is_high_surrogate(cp)) {
      unsigned low = 0;
      size_t m = i + n < s.size() ? decode(s, i + n, low) : 0;
      if (m != 0 && is_low_surrogate(low)) {
        // D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        append_code_point(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
        i += n + m;
        continue;
      }
      cp = kReplacement;
    } else if (is_low_surrogate(cp)) {
      cp = kReplacement;
    }
    append_code_point(out, cp);
    i += n;
  }
  return out;
}

std::string elide(std::string_view s, size_t max_chars) {
  // A character starts at every byte that is not a continuation byte (10xxxxxx).
  auto starts_char = [&](size_t i) { return (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80; };
  size_t chars = 0;
  size_t cut = std::string_view::npos;  // where character max_chars (0-based: max_chars - 1) begins
  for (size_t i = 0; i < s.size(); ++i) {
    if (!starts_char(i)) continue;
    // With max_chars 3, "abcd" sets cut to 2 at c, and d brings the count to 4, so the result is
    // "ab" and the ellipsis; "abc" never passes the limit and is returned whole. At 0 the
    // subtraction wraps, so the second test keeps cut unset.
    if (chars == max_chars - 1 && max_chars > 0) cut = i;
    if (++chars > max_chars) {
      std::string out(s.substr(0, max_chars == 0 ? 0 : cut));
      if (max_chars > 0) out += "\xE2\x80\xA6";  // …
      return out;
    }
  }
  return std::string(s);
}

namespace {
// Plain ASCII without NUL is the same in Tcl's form and ours: most words are.
bool plain_ascii(const char* bytes, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0 || c >= 0x80) return false;
  }
  return true;
}
}  // namespace

Tcl_Obj* to_tcl(std::string_view utf8) {
  if (plain_ascii(utf8.data(), utf8.size())) {
    return Tcl_NewStringObj(utf8.data(), static_cast<int>(utf8.size()));
  }
  // Mend first, so Tcl never sees bytes it would read differently from us.
  std::string clean = repair_utf8(utf8);
  Tcl_DString ds;
  Tcl_ExternalToUtfDString(utf8_encoding(), clean.data(), static_cast<int>(clean.size()), &ds);
  // Tcl_NewStringObj copies the bytes, so the buffer can be freed before obj is returned.
  Tcl_Obj* obj = Tcl_NewStringObj(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
  Tcl_DStringFree(&ds);
  return obj;
}

std::string from_tcl(Tcl_Obj* obj) {
  int len = 0;
  const char* bytes = Tcl_GetStringFromObj(obj, &len);
  if (plain_ascii(bytes, static_cast<size_t>(len))) {
    return std::string(bytes, static_cast<size_t>(len));
  }
  Tcl_DString ds;
  Tcl_UtfToExternalDString(utf8_encoding(), bytes, len, &ds);
  // The view points into ds, so the repaired copy must be made before ds is freed.
  std::string out = repair_utf8(std::string_view(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds)));
  Tcl_DStringFree(&ds);
  return out;
}

}  // namespace tk
