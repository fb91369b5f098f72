#include "toolkit/window_identity.hpp"

#include <limits.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "toolkit/interp.hpp"

namespace tk {

// Tk sets WM_CLIENT_MACHINE, and _NET_WM_PID with it, only on a toplevel whose
// `wm client` names a machine; by default none does. A trace on the toplevel
// command reaches every toplevel before the idle handler that maps it. Tk
// registers the command twice: code in the ::tk namespace (tk_messageBox's)
// calls ::tk::toplevel, the rest (tk_getOpenFile's, ours) ::toplevel.
void name_toplevel_owners(Interp& tk) {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return;
  const std::string host = name;
  // A leave trace is called with the command, its return code, its result (the
  // new window's path) and "leave".
  std::string named = tk.command([&tk, host](const std::vector<std::string>& args) {
    if (args.size() >= 3 && args[1] == "0") tk.call({"wm", "client", args[2], host});
  });
  for (const char* toplevel : {"::toplevel", "::tk::toplevel"}) {
    if (tk.call({"info", "commands", toplevel}).empty()) continue;
    tk.call({"trace", "add", "execution", toplevel, "leave", named});
  }
  tk.call({"wm", "client", ".", host});
}

}  // namespace tk
