#pragma once
// The desktop's scale: how many of this screen's pixels stand for one pixel of a
// 96-dpi screen. The windows' sizes are written in 96-dpi pixels; a Scale turns
// them into this screen's. Found once at start (adopt_desktop_scale), before the
// first window is drawn, and handed to the code that builds windows.
#include <optional>
#include <string_view>

#include "toolkit/interp.hpp"

namespace tk {

class Scale {
 public:
  // 96 dpi: 100 %, every size as written.
  static constexpr int kBaseDpi = 96;
  // The dpi a desktop may ask for: from 75 % to 500 %. A figure outside is taken
  // as the nearer bound, so that no window, padding or font grows towards X11's
  // 32,767-pixel limit, or shrinks below legibility, on a wrong setting.
  static constexpr int kMinDpi = 72;
  static constexpr int kMaxDpi = 480;

  constexpr Scale() = default;
  // dpi is clamped to [kMinDpi, kMaxDpi].
  explicit constexpr Scale(int dpi)
      : dpi_(dpi < kMinDpi ? kMinDpi : dpi > kMaxDpi ? kMaxDpi : dpi) {}

  constexpr int dpi() const { return dpi_; }
  constexpr bool unscaled() const { return dpi_ == kBaseDpi; }

  // A size in 96-dpi pixels on this screen, rounded half up.
  constexpr int px(int pixels) const {
    const long long twice = 2LL * pixels * dpi_ + kBaseDpi;
    const long long den = 2LL * kBaseDpi;
    // Floor division, so that half rounds up on either side of zero.
    return static_cast<int>(twice >= 0 ? twice / den : -((-twice + den - 1) / den));
  }
  // A border or line width: scaled, and at least 1 pixel unless it is none at all.
  constexpr int border(int pixels) const {
    if (pixels <= 0) return 0;
    const int scaled = px(pixels);
    return scaled < 1 ? 1 : scaled;
  }
  // A padding pair (before, after) in 96-dpi pixels, scaled, as one word.
  Word pad(int before, int after) const;

  // The value of "tk scaling" for this scale: pixels per point.
  double tk_scaling() const { return dpi_ / 72.0; }

  constexpr bool operator==(const Scale& o) const { return dpi_ == o.dpi_; }
  constexpr bool operator!=(const Scale& o) const { return dpi_ != o.dpi_; }

 private:
  int dpi_ = kBaseDpi;
};

// A dpi as an X resource gives it ("192", " 120.5"), read as Xft reads its own: the
// number at the start of the text, rounded half up to a whole dpi. Nothing when the
// text starts with no number, or the number is not a positive, finite one.
std::optional<int> parse_dpi(std::string_view text);

// The desktop's dpi: the X resource Xft.dpi where it is set to a number (desktops set
// it to 120, 144, 192 for 125 %, 150 %, 200 %, and Xft converts fonts in points
// through it), else the X screen's own, as Tk reads it; rounded to a whole dpi.
int desktop_dpi(Interp& interp);

// Makes the toolkit draw at this scale: "tk scaling" to match (dpi / 72 pixels a
// point), the fonts made so far made again at it, and the themed widgets' sizes in
// pixels scaled. Call it before any window is drawn; at 96 dpi the themed widgets
// are left as they are.
void adopt_scale(Interp& interp, const Scale& scale);

// adopt_scale of the desktop's scale, which it returns.
Scale adopt_desktop_scale(Interp& interp);

}  // namespace tk
