// Two-second notices in the screen's top-right corner.
#include "editor/notification.hpp"

#include "toolkit/text.hpp"

namespace editor {

using tk::font;
using tk::make;
namespace palette = ui::palette;

void Notices::show_notification(const std::string& message, const std::string& color) {
  tk::Widget note = make("toplevel", root, {"-bg", color});
  tk_.call({"wm", "title", note.path(), "Notification"});
  tk_.call({"wm", "overrideredirect", note.path(), 1});
  tk_.call({"wm", "attributes", note.path(), "-topmost", 1});
  // The messages quote at most an elided name; the bound is a last guard.
  make("label", note,
       {"-text", "✓ " + tk::elide(message, 2 * tk::kLabelChars), "-font",
        font("Helvetica", 11, "bold"), "-bg", color, "-fg", palette::text, "-padx", px(25), "-pady",
        px(15)})
      .pack();
  tk_.call({"update", "idletasks"});
  int width = std::stoi(tk_.call({"winfo", "reqwidth", note.path()}));
  int screen = std::stoi(tk_.call({"winfo", "screenwidth", note.path()}));
  tk_.call({"wm", "geometry", note.path(),
            "+" + std::to_string(screen - width - px(20)) + "+" + std::to_string(px(20))});
  timers_.after(2000, [note] {
    if (note.exists()) note.destroy();
  });
}

}  // namespace editor
