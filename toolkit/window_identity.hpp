#pragma once
// Top-level windows that name their process and machine (_NET_WM_PID and
// WM_CLIENT_MACHINE), as desktop programs' windows do: a window manager ties a
// window that stopped answering to its process by them, to offer to end it.

namespace tk {

class Interp;

// Names this machine (`wm client`) on "." and on every toplevel as it is
// created, message boxes' and file dialogs' included. Tk then sets both
// properties on the window's wrapper before its first map, so the window
// manager finds them when it first manages the window.
void name_toplevel_owners(Interp& tk);

}  // namespace tk
