#include "toolkit/fit_text.hpp"

#include <algorithm>
#include <string>

#include "toolkit/text.hpp"

namespace tk {

namespace {

size_t chars(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

}  // namespace

void show_elided_to_fit(const Widget& label, std::string_view prefix, std::string_view text,
                        int width, int height) {
  Interp& tk = label.interp();
  // A label computes what it asks for as its text is set, so each try is measured at once.
  auto fits = [&](size_t kept) {
    label.configure({"-text", std::string(prefix) + elide(text, kept)});
    return std::stoi(tk.call({"winfo", "reqwidth", label.path()})) <= width &&
           std::stoi(tk.call({"winfo", "reqheight", label.path()})) <= height;
  };
  const size_t whole = std::min(chars(text), kLabelChars);
  if (fits(whole) || whole <= 2) return;
  // The longest that fits, from the first character and "…" to all but the last and "…":
  // a label asks for more with every character it keeps.
  size_t low = 2, high = whole - 1;
  if (!fits(low)) return;  // the shortest form, shown even so
  while (low < high) {
    const size_t mid = low + (high - low + 1) / 2;
    if (fits(mid)) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  fits(low);
}

std::string elided_to_room(const Widget& label, std::string_view text) {
  Interp& tk = label.interp();
  const std::string font = label.cget("-font");
  auto width_of = [&](const std::string& shown) {
    return std::stoi(tk.call({"font", "measure", font, shown}));
  };
  const int room = std::stoi(label.cget("-width")) * width_of("0");
  const size_t whole = std::min(chars(text), kLabelChars);
  std::string shown = elide(text, whole);
  if (width_of(shown) <= room || whole <= 2) return shown;
  // The longest that fits: a text grows wider with every character it keeps.
  size_t low = 2, high = whole - 1;
  while (low < high) {
    const size_t mid = low + (high - low + 1) / 2;
    if (width_of(elide(text, mid)) <= room) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return elide(text, low);
}

}  // namespace tk
