#pragma once
// Two-second notices in the screen's top-right corner, confirming an editor's action.
#include <string>

#include "toolkit/interp.hpp"
#include "toolkit/scale.hpp"
#include "toolkit/timer_group.hpp"
#include "toolkit/widget.hpp"
#include "ui/palette.hpp"

namespace editor {

class Notices {
 public:
  // The notices' sizes are written in 96-dpi pixels and drawn at scale.
  Notices(tk::Interp& tk, tk::TimerGroup& timers, const tk::Widget& root, const tk::Scale& scale)
      : tk_(tk), timers_(timers), root(root), scale_(scale) {}

  void show_notification(const std::string& message, const std::string& color = ui::palette::info);

 private:
  tk::Interp& tk_;
  tk::TimerGroup& timers_;
  const tk::Widget& root;
  const tk::Scale scale_;
  int px(int pixels) const { return scale_.px(pixels); }
};

}  // namespace editor
