#include "toolkit/scale.hpp"

#include <X11/Xlib.h>
#include <tk.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace tk {

Word Scale::pad(int before, int after) const { return tk::pad(px(before), px(after)); }

std::optional<int> parse_dpi(std::string_view text) {
  // Xft takes what strtod reads at the start, white space skipped, in the C locale
  // (Tcl leaves the program's numbers in it).
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  const char* first = text.data() + at;
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;  // strtod's sign; from_chars takes only '-'
  double value = 0;
  const std::from_chars_result read = std::from_chars(first, last, value);
  if (read.ec != std::errc() || !std::isfinite(value) || value <= 0) return std::nullopt;
  // Half up, and within int whatever the figure: the scale bounds it later.
  const double rounded = std::floor(value + 0.5);
  if (rounded < 1) return std::nullopt;
  return rounded > 1e6 ? 1000000 : static_cast<int>(rounded);
}

int desktop_dpi(Interp& interp) {
  Tk_Window main_window = Tk_MainWindow(interp.raw());
  if (main_window == nullptr) throw TclError("the main window is gone");
  // What Xft itself reads: the display's RESOURCE_MANAGER (xrdb, the desktop's settings
  // daemon), or the resource files Xlib reads where the display has none.
  if (const char* xft = XGetDefault(Tk_Display(main_window), "Xft", "dpi")) {
    if (std::optional<int> dpi = parse_dpi(xft)) return *dpi;
  }
  // Tk's own scaling comes from the screen's size in pixels and millimetres.
  const double points = std::stod(interp.call({"tk", "scaling"}));
  const double dpi = std::floor(points * 72.0 + 0.5);
  return dpi >= 1 && dpi <= 1e6 ? static_cast<int>(dpi) : Scale::kBaseDpi;
}

void adopt_scale(Interp& interp, const Scale& scale) {
  char scaling[32];
  std::snprintf(scaling, sizeof scaling, "%.17g", scale.tk_scaling());
  interp.call({"tk", "scaling", scaling});
  // A font keeps the size in pixels it had when it was made: make the named fonts
  // (Tk's standard ones, held by the interpreter, and any other) again at the new
  // scaling. Without Xft.dpi, Tk converts points through tk scaling; with it, Xft
  // converts them through Xft.dpi, which is the dpi adopted here, and ignores the
  // scaling: either way a font in points comes out at this scale once.
  for (const std::string& name : interp.call_list({"font", "names"})) {
    interp.call({"font", "configure", name, "-size", interp.call({"font", "configure", name, "-size"})});
  }
  if (scale.unscaled()) return;
  // The themed scrollbar and combo box draw their arrows and trough at sizes in pixels.
  struct Size {
    const char* style;
    const char* option;
  };
  for (const Size& s : {Size{"TScrollbar", "-width"}, Size{"TScrollbar", "-arrowsize"},
                        Size{"TCombobox", "-arrowsize"}, Size{"TCombobox", "-padding"}}) {
    const std::string value = interp.call({"ttk::style", "lookup", s.style, s.option});
    int pixels = 0;
    const std::from_chars_result read =
        std::from_chars(value.data(), value.data() + value.size(), pixels);
    // Only a single whole number is a size this can scale; anything else stays.
    if (read.ec != std::errc() || read.ptr != value.data() + value.size() || pixels <= 0) continue;
    interp.call({"ttk::style", "configure", s.style, s.option, scale.px(pixels)});
  }
}

Scale adopt_desktop_scale(Interp& interp) {
  const Scale scale(desktop_dpi(interp));
  adopt_scale(interp, scale);
  return scale;
}

}  // namespace tk
