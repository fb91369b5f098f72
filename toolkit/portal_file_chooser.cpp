#include "toolkit/portal_file_chooser.hpp"

#include <X11/Xlib.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <tcl.h>
#include <tk.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <utility>

#include "toolkit/widget.hpp"

namespace tk {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";

// The bus's answers that say no file chooser is offered here, as opposed to one that failed.
bool means_no_chooser(const char* name) {
  for (const char* none : {"org.freedesktop.DBus.Error.ServiceUnknown",
                           "org.freedesktop.DBus.Error.NameHasNoOwner",
                           "org.freedesktop.DBus.Error.UnknownMethod",
                           "org.freedesktop.DBus.Error.UnknownInterface",
                           "org.freedesktop.DBus.Error.UnknownObject"}) {
    if (name != nullptr && std::strcmp(name, none) == 0) return true;
  }
  return false;
}

// The X window a window manager knows the top-level window by (Tk's wrapper, the parent of
// the window Tk draws it in), as the portal names a parent: "x11:" and its id in hex.
std::string parent_window_id(Interp& interp, const std::string& toplevel) {
  Tk_Window window = Tk_NameToWindow(interp.raw(), toplevel.c_str(), Tk_MainWindow(interp.raw()));
  if (window == nullptr) return {};
  Tk_MakeWindowExist(window);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(Tk_Display(window), Tk_WindowId(window), &root, &parent, &children, &count) == 0) {
    return {};
  }
  if (children != nullptr) XFree(children);
  if (parent == 0 || parent == root) parent = Tk_WindowId(window);
  char id[32];
  std::snprintf(id, sizeof id, "x11:%lx", static_cast<unsigned long>(parent));
  return id;
}

// One request to the portal, from the call to its answer.
struct Request {
  using Result = PortalFileChooser::Result;
  using Outcome = PortalFileChooser::Outcome;

  sd_bus* bus = nullptr;
  sd_bus_slot* match = nullptr;
  sd_bus_slot* call = nullptr;
  std::string token;   // the handle_token: the request object's path ends with it
  std::string handle;  // the request object, once the portal has taken the request
  bool taken = false;  // the portal answered the call
  bool close_sent = false;
  bool done = false;
  bool timed_out = false;
  Result result;
  int fd = -1;
  int watched = -1;  // the Tcl file handler's mask; -1 while there is none

  void finish(Outcome outcome, std::string why = {}, bool quiet = false) {
    if (done) return;
    done = true;
    result.outcome = outcome;
    result.why = std::move(why);
    result.quiet = quiet;
  }

  void chosen(std::string path) {
    if (done) return;
    finish(Outcome::chosen);
    result.path = std::move(path);
  }

  // Lets sd-bus read and write what it can, then watches the connection for what it waits for.
  void pump() {
    for (;;) {
      const int r = sd_bus_process(bus, nullptr);
      if (r < 0) {
        finish(Outcome::unavailable, std::string("the session bus failed: ") + std::strerror(-r));
        break;
      }
      if (r == 0) break;
    }
    watch();
  }

  void watch() {
    const int events = sd_bus_get_events(bus);
    int mask = 0;
    if (events > 0 && (events & POLLIN)) mask |= TCL_READABLE;
    if (events > 0 && (events & POLLOUT)) mask |= TCL_WRITABLE;
    if (mask == watched) return;
    if (mask == 0) {
      Tcl_DeleteFileHandler(fd);
      watched = -1;
      return;
    }
    Tcl_CreateFileHandler(fd, mask, &Request::on_ready, this);
    watched = mask;
  }

  // The callbacks below are called from C (Tcl's notifier, sd-bus): nothing may be
  // thrown through them.
  static void on_ready(ClientData data, int) {
    auto* self = static_cast<Request*>(data);
    try {
      self->pump();
    } catch (const std::exception& e) {
      self->finish(Outcome::unavailable, e.what());
    }
  }

  static int on_reply(sd_bus_message* reply, void* data, sd_bus_error*) {
    try {
      take_reply(reply, static_cast<Request*>(data));
    } catch (const std::exception& e) {
      static_cast<Request*>(data)->finish(Outcome::unavailable, e.what());
    }
    return 0;
  }

  static int on_response(sd_bus_message* signal, void* data, sd_bus_error*) {
    try {
      take_response(signal, static_cast<Request*>(data));
    } catch (const std::exception& e) {
      static_cast<Request*>(data)->finish(Outcome::unavailable, e.what());
    }
    return 0;
  }

  // The portal's answer to OpenFile: the request's object, or an error.
  static void take_reply(sd_bus_message* reply, Request* self) {
    self->taken = true;
    if (sd_bus_message_is_method_error(reply, nullptr)) {
      const sd_bus_error* error = sd_bus_message_get_error(reply);
      const char* name = error != nullptr && error->name != nullptr ? error->name : "an error";
      const char* message = error != nullptr && error->message != nullptr ? error->message : "";
      self->finish(Outcome::unavailable,
                   std::string("the file chooser answered ") + name + ": " + message,
                   means_no_chooser(name));
      return;
    }
    const char* path = nullptr;
    if (sd_bus_message_read(reply, "o", &path) < 0 || path == nullptr) {
      self->finish(Outcome::unavailable, "the file chooser's answer could not be read");
      return;
    }
    self->handle = path;
  }

  // The portal's Response signal of some request: this one's when its path is ours.
  static void take_response(sd_bus_message* signal, Request* self) {
    const char* path = sd_bus_message_get_path(signal);
    if (path == nullptr) return;
    const std::string object = path;
    const std::string ending = "/" + self->token;
    const bool ours = object == self->handle ||
                      (object.size() > ending.size() &&
                       object.compare(object.size() - ending.size(), ending.size(), ending) == 0);
    if (!ours) return;
    std::uint32_t code = 2;
    std::vector<std::string> uris;
    if (sd_bus_message_read(signal, "u", &code) < 0 ||
        sd_bus_message_enter_container(signal, 'a', "{sv}") < 0) {
      self->finish(Outcome::unavailable, "the file chooser's response could not be read");
      return;
    }
    while (sd_bus_message_enter_container(signal, 'e', "sv") > 0) {
      const char* key = nullptr;
      if (sd_bus_message_read(signal, "s", &key) < 0) break;
      if (key != nullptr && std::strcmp(key, "uris") == 0 &&
          sd_bus_message_enter_container(signal, 'v', "as") > 0) {
        char** list = nullptr;
        if (sd_bus_message_read_strv(signal, &list) >= 0 && list != nullptr) {
          for (char** u = list; *u != nullptr; ++u) {
            uris.emplace_back(*u);
            std::free(*u);
          }
          std::free(list);
        }
        sd_bus_message_exit_container(signal);
      } else if (sd_bus_message_skip(signal, "v") < 0) {
        break;
      }
      sd_bus_message_exit_container(signal);
    }
    switch (code) {
      case 0: {
        const std::string file = uris.empty() ? std::string() : PortalFileChooser::path_of_uri(uris[0]);
        if (file.empty()) {
          self->finish(Outcome::unavailable,
                       "the file chooser gave no file on this computer" +
                           (uris.empty() ? std::string() : ": " + uris[0]));
        } else {
          self->chosen(file);
        }
        break;
      }
      case 1:
        self->finish(Outcome::cancelled);
        break;
      default:
        self->finish(Outcome::unavailable,
                     "the file chooser ended without an answer (" + std::to_string(code) + ")");
    }
  }
};

// The options of OpenFile (a{sv}): the token, modal, one file, the file types, the folder.
int append_options(sd_bus_message* m, const std::string& token, const std::vector<FileType>& types,
                   const std::string& folder) {
  int r = sd_bus_message_open_container(m, 'a', "{sv}");
  if (r >= 0) r = sd_bus_message_append(m, "{sv}", "handle_token", "s", token.c_str());
  if (r >= 0) r = sd_bus_message_append(m, "{sv}", "modal", "b", 1);
  if (r >= 0) r = sd_bus_message_append(m, "{sv}", "multiple", "b", 0);
  // A filter is (label, [(0, glob)...]); Tk's patterns are globs separated by spaces.
  auto filter = [&](const FileType& type) {
    int f = sd_bus_message_open_container(m, 'r', "sa(us)");
    if (f >= 0) f = sd_bus_message_append_basic(m, 's', type.label.c_str());
    if (f >= 0) f = sd_bus_message_open_container(m, 'a', "(us)");
    size_t at = 0;
    while (f >= 0 && at < type.pattern.size()) {
      size_t end = type.pattern.find(' ', at);
      if (end == std::string::npos) end = type.pattern.size();
      const std::string glob = type.pattern.substr(at, end - at);
      if (!glob.empty()) f = sd_bus_message_append(m, "(us)", 0u, glob.c_str());
      at = end + 1;
    }
    if (f >= 0) f = sd_bus_message_close_container(m);
    if (f >= 0) f = sd_bus_message_close_container(m);
    return f;
  };
  if (r >= 0 && !types.empty()) {
    r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append_basic(m, 's', "filters");
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', "a(sa(us))");
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(sa(us))");
    for (const FileType& type : types) {
      if (r >= 0) r = filter(type);
    }
    for (int i = 0; i < 3 && r >= 0; ++i) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append_basic(m, 's', "current_filter");
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', "(sa(us))");
    if (r >= 0) r = filter(types.front());
    for (int i = 0; i < 2 && r >= 0; ++i) r = sd_bus_message_close_container(m);
  }
  if (r >= 0 && !folder.empty()) {
    // A path as bytes, ending in NUL.
    r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append_basic(m, 's', "current_folder");
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', "ay");
    if (r >= 0) r = sd_bus_message_append_array(m, 'y', folder.c_str(), folder.size() + 1);
    for (int i = 0; i < 2 && r >= 0; ++i) r = sd_bus_message_close_container(m);
  }
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

// Runs a function when the scope is left, however it is left.
struct Finally {
  std::function<void()> fn;
  ~Finally() {
    try {
      fn();
    } catch (...) {
      // Cleaning up after the chooser must not hide why the scope was left.
    }
  }
};

}  // namespace

std::string PortalFileChooser::path_of_uri(const std::string& uri) {
  const std::string scheme = "file://";
  if (uri.compare(0, scheme.size(), scheme) != 0) return {};
  std::string rest = uri.substr(scheme.size());
  if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
  if (rest.empty() || rest[0] != '/') return {};
  std::string path;
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%') {
      const int high = i + 2 < rest.size() ? hex(rest[i + 1]) : -1;
      const int low = i + 2 < rest.size() ? hex(rest[i + 2]) : -1;
      if (high < 0 || low < 0 || (high == 0 && low == 0)) return {};
      path += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (rest[i] == '?' || rest[i] == '#') {
      return {};
    } else {
      path += rest[i];
    }
  }
  return path;
}

PortalFileChooser::Result PortalFileChooser::open_file(const std::string& parent,
                                                       const std::string& title,
                                                       const std::vector<FileType>& types,
                                                       const std::string& folder) {
  Request request;
  if (given_up_) {
    request.finish(Outcome::unavailable, "the file chooser did not answer earlier", true);
    return request.result;
  }
  // Where DBUS_SESSION_BUS_ADDRESS is "disabled:" (no session bus: see
  // platform/session_bus.hpp) this fails at once; sd-bus never launches a bus.
  int r = sd_bus_open_user(&request.bus);
  if (r < 0) {
    request.finish(Outcome::unavailable, std::string("no session bus: ") + std::strerror(-r), true);
    return request.result;
  }
  Timers::Id bound = 0;
  Widget holder;  // the window that holds the grab while the chooser is open
  std::string had_focus;
  Finally cleanup{[&] {
    if (bound != 0) timers_.cancel(bound);
    if (request.watched >= 0) Tcl_DeleteFileHandler(request.fd);
    // A Close asked for is sent before the connection goes (a moment at most); closing
    // the connection ends a request the portal still holds in any case.
    for (int i = 0; request.close_sent && i < 20; ++i) {
      if (sd_bus_process(request.bus, nullptr) < 0) break;
      const int events = sd_bus_get_events(request.bus);
      if (events <= 0 || !(events & POLLOUT)) break;
      pollfd p{request.fd, POLLOUT, 0};
      poll(&p, 1, 25);
    }
    sd_bus_slot_unref(request.call);
    sd_bus_slot_unref(request.match);
    sd_bus_close(request.bus);
    sd_bus_unref(request.bus);
    if (!interp_.main_window_exists()) return;
    if (holder.exists()) {
      interp_.call({"grab", "release", holder.path()});
      holder.destroy();
    }
    if (!had_focus.empty() && interp_.call({"winfo", "exists", had_focus}) == "1") {
      interp_.call({"focus", had_focus});
    }
  }};

  request.token = "tolvane" + std::to_string(getpid()) + "_" + std::to_string(++requests_);
  // Asked for before the call, so that an answer that comes at once is not missed.
  const std::string rule = std::string("type='signal',sender='") + kPortal + "',interface='" +
                           kRequest + "',member='Response'";
  r = sd_bus_add_match_async(request.bus, &request.match, rule.c_str(), &Request::on_response,
                             nullptr, &request);
  sd_bus_message* call = nullptr;
  if (r >= 0) {
    r = sd_bus_message_new_method_call(request.bus, &call, kPortal, kPortalPath, kChooser, "OpenFile");
  }
  if (r >= 0) r = sd_bus_message_append(call, "ss", parent_window_id(interp_, parent).c_str(), title.c_str());
  if (r >= 0) r = append_options(call, request.token, types, folder);
  if (r >= 0) {
    // The bound below ends the wait; sd-bus's own, later, only keeps the call from lasting.
    r = sd_bus_call_async(request.bus, &request.call, call, &Request::on_reply, &request,
                          static_cast<uint64_t>(kAnswerBoundMs) * 2000);
  }
  sd_bus_message_unref(call);
  if (r < 0) {
    request.finish(Outcome::unavailable, std::string("the file chooser could not be asked: ") +
                                             std::strerror(-r));
    return request.result;
  }
  request.fd = sd_bus_get_fd(request.bus);
  bound = timers_.after(kAnswerBoundMs, [this, &request, &bound] {
    bound = 0;
    if (request.taken) return;
    request.timed_out = true;
    request.finish(Outcome::unavailable, "the file chooser did not answer within " +
                                             std::to_string(kAnswerBoundMs / 1000) + " seconds");
  });
  request.pump();

  // Modal as Tk's own dialog: a grab on a window of no size in the parent keeps every other
  // window of the application from taking the pointer and the keys, which it receives;
  // Escape there gives up the choice.
  had_focus = interp_.call({"focus"});
  holder = Widget::create(interp_, "frame", parent, {"-width", 1, "-height", 1, "-takefocus", 0});
  interp_.call({"place", holder.path(), "-x", 0, "-y", 0});
  holder.bind("<Escape>", [this, &request] {
    if (!request.handle.empty() && !request.done) {
      sd_bus_call_method_async(request.bus, nullptr, kPortal, request.handle.c_str(), kRequest,
                               "Close", nullptr, nullptr, "");
      request.close_sent = true;
    }
    request.finish(Outcome::cancelled);
  });
  interp_.call({"update", "idletasks"});
  try {
    if (interp_.call({"winfo", "viewable", holder.path()}) == "1") {
      interp_.call({"grab", "set", holder.path()});
      interp_.call({"focus", holder.path()});
    }
  } catch (const TclError&) {
    // Another application's grab: the chooser is shown all the same.
  }

  while (!request.done) {
    if (!interp_.main_window_exists()) {
      request.finish(Outcome::cancelled);
      break;
    }
    interp_.process_one_event(true);
  }
  if (request.timed_out) given_up_ = true;
  return request.result;
}

}  // namespace tk
