#include "toolkit/window_identity.hpp"

#include <limits.h>
#include <tk.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tk {

namespace {

// Sets _NET_WM_PID (CARDINAL) and WM_CLIENT_MACHINE (the host name) on window.
void set_owner_properties(Tk_Window tkwin, Display* display, Window window) {
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, window, Tk_InternAtom(tkwin, "_NET_WM_PID"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return;
  char* names[] = {host};
  XTextProperty text;
  if (XStringListToTextProperty(names, 1, &text) == 0) return;
  XSetWMClientMachine(display, window, &text);
  XFree(text.value);
}

}  // namespace

// Tk keeps each top-level window inside a wrapper of its own, created at the
// first map: the window the window manager sees, and the one that must carry
// the properties. When the wrapper is mapped, Tk passes a MapNotify for the
// top-level window itself through its handlers; the wrapper is that window's
// parent. Every top-level window takes this path: the main window, toplevel
// widgets, and the ones the message boxes and the file dialog create.
int mark_toplevel_owner(void*, XEvent* event) {
  if (event->type != MapNotify) return 0;
  const XMapEvent& map = event->xmap;
  if (map.event != map.window) return 0;  // a child's, seen by its parent
  Tk_Window tkwin = Tk_IdToWindow(map.display, map.window);
  if (tkwin == nullptr || !Tk_IsTopLevel(tkwin)) return 0;
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(map.display, map.window, &root, &parent, &children, &count) == 0) return 0;
  if (children != nullptr) XFree(children);
  if (parent != None && parent != root) set_owner_properties(tkwin, map.display, parent);
  return 0;
}

}  // namespace tk
