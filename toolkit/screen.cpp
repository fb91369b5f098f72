/*
 * Asks the X server, through Tk's windows, how much of the screen a top-level window may cover and
 * where its frame lies, then works out a size that fits. work_area first checks that a window
 * manager is alive, because root properties outlive the manager that wrote them, and then reads
 * the published areas. Reads from windows that belong to other clients run under a Tk error
 * handler, since such a window can vanish at any moment. Nothing is cached, so each call sees the
 * current state. fit_within and geometry are plain arithmetic on their inputs and need no display.
 */
#include "toolkit/screen.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <tk.h>

#include <algorithm>
#include <vector>

namespace tk {

namespace {

// X11 keeps window sizes and positions in 16 bits.
constexpr int kMaxWindowSize = 32767;

Tk_Window tk_window(Interp& interp, const std::string& path) {
  Tk_Window main_window = Tk_MainWindow(interp.raw());
  if (main_window == nullptr) throw TclError("the main window is gone");
  Tk_Window w = Tk_NameToWindow(interp.raw(), path.c_str(), main_window);
  if (w == nullptr) throw TclError("bad window path name \"" + path + "\"");
  return w;
}

// The 32-bit items of a property of window, of the given type; empty when unset.
std::vector<long> cardinals(Display* display, Window window, const char* name, Atom type) {
  // True asks for an existing atom only. When no client has ever named the property, no window can
  // carry it, and no atom is created by asking.
  Atom property = XInternAtom(display, name, True);
  if (property == None) return {};
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> out;
  // The length 1024 counts 32-bit units, so at most 1024 items are read.
  if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual_type,
                         &actual_format, &count, &after, &data) == Success &&
      data != nullptr) {
    // The request also succeeds when the property has another type, but then delivers no items.
    // Xlib hands over format 32 items as C longs, 8 bytes each on 64-bit Linux, hence the cast to
    // long.
    if (actual_type == type && actual_format == 32) {
      const long* items = reinterpret_cast<const long*>(data);
      out.assign(items, items + count);
    }
  }
  if (data != nullptr) XFree(data);
  return out;
}

// A window that may have gone: its property is read with X errors ignored.
int ignore_error(ClientData, XErrorEvent*) { return 0; }

std::vector<long> cardinals_of_any(Interp& interp, Display* display, Window window,
                                   const char* name, Atom type) {
  // The three -1 values match any error code, request and minor code. XSync below waits until the
  // server has answered everything sent so far, so errors arrive while the handler stands.
  Tk_ErrorHandler handler =
      Tk_CreateErrorHandler(display, -1, -1, -1, ignore_error, nullptr);
  std::vector<long> out = cardinals(display, window, name, type);
  XSync(display, False);
  Tk_DeleteErrorHandler(handler);
  (void)interp;
  return out;
}

}  // namespace

bool window_manager_running(Interp& interp, const std::string& window_path) {
  Tk_Window w = tk_window(interp, window_path);
  Display* display = Tk_Display(w);
  Window root = RootWindow(display, Tk_ScreenNumber(w));
  std::vector<long> check = cardinals(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (check.empty() || check[0] == 0) return false;
  // A manager that has ended leaves its root properties behind; its check window goes with it.
  std::vector<long> self = cardinals_of_any(interp, display, static_cast<Window>(check[0]),
                                            "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  // A stale id may since have been given to an unrelated window, so existence is not enough: the
  // window must name itself.
  return !self.empty() && self[0] == check[0];
}

Rect work_area(Interp& interp, const std::string& window_path) {
  Tk_Window w = tk_window(interp, window_path);
  Display* display = Tk_Display(w);
  Screen* screen = Tk_Screen(w);
  const Rect whole{0, 0, std::min(WidthOfScreen(screen), kMaxWindowSize),
                   std::min(HeightOfScreen(screen), kMaxWindowSize)};
  if (!window_manager_running(interp, window_path)) return whole;
  Window root = RootWindow(display, Tk_ScreenNumber(w));
  std::vector<long> areas = cardinals(display, root, "_NET_WORKAREA", XA_CARDINAL);
  std::vector<long> desktop = cardinals(display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
  size_t index = desktop.empty() ? 0 : static_cast<size_t>(desktop[0]);
  if (areas.size() < 4 * (index + 1)) index = 0;
  if (areas.size() < 4) return whole;
  // Each desktop has four numbers, x, y, width and height, so desktop 2 starts at item 8.
  const long* a = &areas[4 * index];
  // Clipped to the screen, so a manager's odd figures never move a window off it.
  long x0 = std::clamp<long>(a[0], 0, whole.width), y0 = std::clamp<long>(a[1], 0, whole.height);
  // The lower bound x0 keeps the width from going negative. On a 1080-pixel-high screen, y 27 with
  // height 1100 gives y0 27 and y1 1080, so 1053 rows remain.
  long x1 = std::clamp<long>(a[0] + a[2], x0, whole.width);
  long y1 = std::clamp<long>(a[1] + a[3], y0, whole.height);
  if (x1 - x0 < 1 || y1 - y0 < 1) return whole;
  return Rect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
              static_cast<int>(y1 - y0)};
}

std::optional<Rect> outer_rect(Interp& interp, const std::string& toplevel_path) {
  if (interp.call({"winfo", "ismapped", toplevel_path}) != "1") return std::nullopt;
  Tk_Window w = tk_window(interp, toplevel_path);
  Display* display = Tk_Display(w);
  Window root = RootWindow(display, Tk_ScreenNumber(w));
  // "wm frame" names the manager's outermost frame, or Tk's own wrapper when unmanaged.
  std::string frame_id = interp.call({"wm", "frame", toplevel_path});
  Window frame = static_cast<Window>(std::stoul(frame_id, nullptr, 16));
  Tk_ErrorHandler handler = Tk_CreateErrorHandler(display, -1, -1, -1, ignore_error, nullptr);
  Window ignored_root = 0, child = 0;
  int x = 0, y = 0, rx = 0, ry = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  // XGetGeometry reports a position relative to the parent window, so the root position comes from
  // translating the frame's own origin. Either call returns zero if the frame has gone.
  bool ok = XGetGeometry(display, frame, &ignored_root, &x, &y, &width, &height, &border, &depth) &&
            XTranslateCoordinates(display, frame, root, 0, 0, &rx, &ry, &child);
  XSync(display, False);
  Tk_DeleteErrorHandler(handler);
  if (!ok) return std::nullopt;
  return Rect{rx, ry, static_cast<int>(width + 2 * border), static_cast<int>(height + 2 * border)};
}

std::string Placement::geometry() const {
  std::string g = std::to_string(width) + "x" + std::to_string(height);
  // A negative x of -5 gives "+-5", which Tk reads as left of the screen's edge; "-5" would count
  // from the right edge.
  if (x && y) g += "+" + std::to_string(*x) + "+" + std::to_string(*y);
  return g;
}

Placement fit_within(const Rect& area, int width, int height, int frame_width, int frame_height) {
  const int room_w = std::max(1, area.width - frame_width);
  const int room_h = std::max(1, area.height - frame_height);
  // With 1910 by 1023 of room, a request of 2000 by 500 becomes 1910 by 500 at the area's corner:
  // only the side that is too long shrinks.
  if (width <= room_w && height <= room_h) return Placement{width, height, std::nullopt, std::nullopt};
  return Placement{std::clamp(width, 1, room_w), std::clamp(height, 1, room_h), area.x, area.y};
}

}  // namespace tk
