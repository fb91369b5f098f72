#pragma once
// The keyboard focus's ring around a button or field, scaled with the window.
#include "toolkit/interp.hpp"
#include "toolkit/scale.hpp"
#include "ui/palette.hpp"

namespace ui {

// The options that draw the ring on a button or field standing on the background
// `around`, and nothing when it has not the focus.
inline tk::Words focus_ring(const tk::Scale& scale, const char* around) {
  return {"-highlightthickness", scale.border(1), "-highlightcolor", palette::focus_ring,
          "-highlightbackground", around};
}

}  // namespace ui
