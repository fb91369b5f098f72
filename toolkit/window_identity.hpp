#pragma once
// Marks each top-level window with the process and the machine that own it
// (_NET_WM_PID, WM_CLIENT_MACHINE), as desktop programs do: a window manager
// ties a window that stops answering to its process by them, to offer to end
// it. Tk sets neither.
union _XEvent;

namespace tk {

// A Tk generic event handler (Tk_CreateGenericHandler): when a top-level
// window is mapped, it sets both properties on the window's wrapper, the
// window the window manager sees. Passes every event on (returns 0).
int mark_toplevel_owner(void* client_data, _XEvent* event);

}  // namespace tk
