#include "schedule/time_text.hpp"

namespace schedule {
namespace {

// One or two ASCII digits, as a number.
std::optional<int> small_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 2) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The next code point of well-formed UTF-8 at text[at], advancing at; nothing for
// a byte sequence that is not one.
std::optional<char32_t> next_code_point(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    length = 1;
    cp = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  at += length;
  return cp;
}

// White space as pasted text brings it: ASCII's, the no-break and typographic
// spaces (a 12-hour time formatted by a phone or a word processor often has
// U+202F before "PM"), and the invisible zero-width ones.
bool is_space(char32_t c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\r': case '\f': case '\v':
    case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
    case 0x200B: case 0x2060: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The typed text in ASCII, each run of white space as one space, full-width
// forms (U+FF01-U+FF5E, what an input method for Chinese or Japanese types)
// as the ASCII characters they stand for; nothing when any other character is in it.
std::optional<std::string> plain_ascii(std::string_view typed) {
  std::string out;
  for (size_t at = 0; at < typed.size();) {
    const std::optional<char32_t> cp = next_code_point(typed, at);
    if (!cp) return std::nullopt;
    char32_t c = *cp;
    if (c >= 0xFF01 && c <= 0xFF5E) c = c - 0xFF01 + 0x21;
    if (is_space(c)) {
      if (out.empty() || out.back() != ' ') out += ' ';
    } else if (c >= 0x21 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      return std::nullopt;
    }
  }
  if (!out.empty() && out.front() == ' ') out.erase(0, 1);
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

enum class Half { none, am, pm };

// "am" or "pm", either case, each letter maybe followed by a dot ("p.m.", "P.M", "pm.").
std::optional<Half> half_of_day(std::string_view text) {
  size_t at = 0;
  auto take = [&](char c) {
    if (at < text.size() && lower(text[at]) == c) return ++at, true;
    return false;
  };
  Half half = Half::none;
  if (take('a')) {
    half = Half::am;
  } else if (take('p')) {
    half = Half::pm;
  } else {
    return std::nullopt;
  }
  take('.');
  if (!take('m')) return std::nullopt;
  take('.');
  if (at != text.size()) return std::nullopt;
  return half;
}

size_t digits_at(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return end - at;
}

}  // namespace

std::optional<std::int64_t> parse_time_text(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto hour = small_number(text.substr(0, colon));
  // A second colon stays in this part and fails the digit check, so "7:05:00" is refused, while
  // "7:5" gives 25,500,000,000.
  auto minute = small_number(text.substr(colon + 1));
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  return (*hour * 60LL + *minute) * 60LL * 1000000LL;
}

std::optional<std::string> time_text_from_typed(std::string_view typed) {
  const std::optional<std::string> plain = plain_ascii(typed);
  if (!plain) return std::nullopt;
  const std::string_view text = *plain;

  const size_t hour_digits = digits_at(text, 0);
  const std::optional<int> hour_typed = small_number(text.substr(0, hour_digits));
  if (!hour_typed) return std::nullopt;
  size_t at = hour_digits;
  std::optional<int> minute;
  if (at < text.size() && (text[at] == ':' || text[at] == '.' || lower(text[at]) == 'h')) {
    const char separator = text[at++];
    const size_t minute_digits = digits_at(text, at);
    // After a colon, the grammar's one or two digits ("7:5" is 07:05); after "." or
    // "h" two: "8.3" reads as 8:30 to some and as 8:03 to others.
    if (minute_digits == 0 || minute_digits > 2 || (separator != ':' && minute_digits != 2)) {
      return std::nullopt;
    }
    minute = small_number(text.substr(at, minute_digits));
    at += minute_digits;
  }
  if (at < text.size() && text[at] == ' ') ++at;
  Half half = Half::none;
  if (at < text.size()) {
    const std::optional<Half> suffix = half_of_day(text.substr(at));
    if (!suffix) return std::nullopt;
    half = *suffix;
  }

  int hour = *hour_typed;
  if (half == Half::none) {
    if (!minute || hour > 23) return std::nullopt;
  } else {
    // A 12-hour clock counts 12, 1, ..., 11. "12am" and "12pm" alone are the
    // ones people read both ways (noon or midnight); with minutes, "12:00 pm" is noon.
    if (hour < 1 || hour > 12 || (hour == 12 && !minute)) return std::nullopt;
    if (hour == 12) hour = 0;
    if (half == Half::pm) hour += 12;
  }
  const int minutes = minute.value_or(0);
  if (minutes > 59) return std::nullopt;
  const auto two = [](int n) {
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  };
  return two(hour) + ":" + two(minutes);
}

}  // namespace schedule
