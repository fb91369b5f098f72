#pragma once
// Where top-level windows may go: the screen's work area as the window manager
// publishes it, and the rectangle a managed window's frame covers.
#include <optional>
#include <string>

#include "toolkit/interp.hpp"

namespace tk {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool contains(const Rect& r) const {
    return r.x >= x && r.y >= y && r.x + r.width <= x + width && r.y + r.height <= y + height;
  }
  bool operator==(const Rect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

// Whether an EWMH window manager runs on the screen of window_path: the root's
// _NET_SUPPORTING_WM_CHECK names a live window that names itself the same way.
bool window_manager_running(Interp& interp, const std::string& window_path);

// The area windows may cover: the running window manager's _NET_WORKAREA for the
// current desktop (panels and docks left out), clipped to the screen; the whole
// screen when no manager publishes one.
Rect work_area(Interp& interp, const std::string& window_path);

// The screen rectangle of a mapped top-level window with its manager's frame,
// or of the window alone when nothing frames it. Nothing while it is unmapped.
std::optional<Rect> outer_rect(Interp& interp, const std::string& toplevel_path);

// The geometry (width, height, and a position when one is needed) that keeps a
// top-level window at width by height where area has room, and otherwise makes
// it as large as area and places it at area's corner. frame_width and
// frame_height are what the manager's frame adds around the window.
struct Placement {
  int width, height;
  std::optional<int> x, y;
  std::string geometry() const;
};
Placement fit_within(const Rect& area, int width, int height, int frame_width = 0,
                     int frame_height = 0);

}  // namespace tk
