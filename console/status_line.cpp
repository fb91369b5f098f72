#include "console/status_line.hpp"

#include "toolkit/text.hpp"
#include "ui/palette.hpp"

namespace console {

namespace palette = ui::palette;

StatusLine status_line(const RunStatus& s) {
  if (!s.running) return {"System Stopped", palette::danger};
  if (s.bell && s.heard) return {"🔔 " + tk::elide(*s.bell), palette::running};
  if (s.bell) {
    // Red as a stopped system is: someone back at the desk must see that a bell was lost.
    return {"🔇 " + tk::elide(*s.bell) + ": not heard" + (s.no_output ? "\nNo sound output" : ""),
            palette::danger};
  }
  if (s.no_output) return {"System Running: no sound output", palette::warning};
  return {"System Running", palette::running};
}

}  // namespace console
