#pragma once
// Two-second notices in the screen's top-right corner, confirming an editor's action.
#include <string>

#include "toolkit/interp.hpp"
#include "toolkit/timer_group.hpp"
#include "toolkit/widget.hpp"
#include "ui/palette.hpp"

namespace editor {

class Notices {
 public:
  Notices(tk::Interp& tk, tk::TimerGroup& timers, const tk::Widget& root)
      : tk_(tk), timers_(timers), root(root) {}

  void show_notification(const std::string& message, const std::string& color = ui::palette::info);

 private:
  tk::Interp& tk_;
  tk::TimerGroup& timers_;
  const tk::Widget& root;
};

}  // namespace editor
