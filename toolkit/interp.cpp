#include "toolkit/interp.hpp"

#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <cstdio>

#include "toolkit/text.hpp"
#include "toolkit/window_identity.hpp"

namespace tk {

namespace {
constexpr const char* kOwnedTag = "TolvaneOwned";  // widgets whose commands go with them
constexpr const char* kTextTag = "TolvaneText";    // text entries that use input methods
}  // namespace

Word::Word(std::string_view text) : Word(to_tcl(text)) {}
Word::Word(int value) : Word(Tcl_NewIntObj(value)) {}
Word::Word(Tcl_Obj* obj) : obj_(obj) { Tcl_IncrRefCount(obj_); }
Word::Word(const Word& other) : obj_(other.obj_) { Tcl_IncrRefCount(obj_); }
Word& Word::operator=(const Word& other) {
  Tcl_IncrRefCount(other.obj_);
  Tcl_DecrRefCount(obj_);
  obj_ = other.obj_;
  return *this;
}
Word::~Word() { Tcl_DecrRefCount(obj_); }

Word Word::list(const std::vector<Word>& items) {
  std::vector<Tcl_Obj*> objs;
  objs.reserve(items.size());
  for (const Word& w : items) objs.push_back(w.obj());
  return Word(Tcl_NewListObj(static_cast<int>(objs.size()), objs.data()));
}

Word Word::bytes(std::string_view data) {
  return Word(Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char*>(data.data()),
                                  static_cast<int>(data.size())));
}

Word pad(int before, int after) { return Word::list({before, after}); }

Word font(std::string_view family, int points, std::string_view style) {
  std::vector<Word> parts{Word(family), Word(points)};
  if (!style.empty()) parts.emplace_back(style);
  return Word::list(parts);
}

void release_command(void* data);

// What a registered command owns: its closure, shared so that a command deleted
// while it runs (a button that closes its own window) finishes safely.
struct CommandRecord {
  Interp* owner;
  std::shared_ptr<ArgsCallback> fn;
};

namespace {

std::string result_text(Tcl_Interp* interp) { return from_tcl(Tcl_GetObjResult(interp)); }

int run_command(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  std::shared_ptr<ArgsCallback> fn = static_cast<CommandRecord*>(data)->fn;
  std::vector<std::string> args;
  args.reserve(objc > 0 ? objc - 1 : 0);
  for (int i = 1; i < objc; ++i) args.push_back(from_tcl(objv[i]));
  try {
    (*fn)(args);
    return TCL_OK;
  } catch (const std::exception& e) {
    Tcl_SetObjResult(interp, to_tcl(e.what()));
  } catch (...) {
    Tcl_SetObjResult(interp, to_tcl("unknown error"));
  }
  return TCL_ERROR;
}

}  // namespace

void release_command(void* data) {
  auto* record = static_cast<CommandRecord*>(data);
  --record->owner->live_commands_;
  delete record;
}

Interp::Interp() {
  static bool found = false;
  if (!found) {
    Tcl_FindExecutable(nullptr);
    found = true;
  }
  interp_ = Tcl_CreateInterp();
  // Tk names the application and its windows' class (WM_CLASS "tolvane", "Tolvane") after
  // argv0, by which desktops match the window to its menu entry; without it, "tk", "Tk".
  Tcl_SetVar2(interp_, "argv0", nullptr, "tolvane", TCL_GLOBAL_ONLY);
  if (Tcl_Init(interp_) != TCL_OK || Tk_Init(interp_) != TCL_OK) {
    std::string message = result_text(interp_);
    Tcl_DeleteInterp(interp_);
    throw TclError("Cannot start the toolkit: " + message);
  }
  // Tk's send would let any X client on the display run Tcl here: a command as the
  // operator, or the settings without the password. Deleting the command also takes the
  // application's name off the display's registry, so a send to it finds nothing. (A Tk
  // built without send has nothing to delete.)
  if (!call({"info", "commands", "send"}).empty()) call({"rename", "send", ""});
  call({"namespace", "eval", "::tolvane", ""});
  register_command(std::make_shared<ArgsCallback>([this](const std::vector<std::string>& args) {
                     if (!args.empty()) widget_destroyed(args[0]);
                   }),
                   "::tolvane::destroyed");
  std::string bgerror = command(ArgsCallback([this](const std::vector<std::string>& args) {
    report_background_error(args.empty() ? std::string("unknown error") : args[0]);
  }));
  call({"interp", "bgerror", "", bgerror});
  name_toplevel_owners(*this);

  // Every new widget first takes its class's default font, then drops it for
  // the -font given; with no other user, Tk unloads that font and looks it up
  // again through fontconfig for the next widget. Holding the standard fonts
  // keeps widget creation cheap.
  Tk_Window main_window = Tk_MainWindow(interp_);
  for (const char* name : {"TkDefaultFont", "TkTextFont", "TkHeadingFont", "TkFixedFont"}) {
    Tcl_Obj* obj = Tcl_NewStringObj(name, -1);
    Tcl_IncrRefCount(obj);
    Tk_Font font = Tk_AllocFontFromObj(interp_, main_window, obj);
    Tcl_DecrRefCount(obj);
    if (font != nullptr) held_fonts_.push_back(font);
  }
  // Tk frees its font cache with ".", so the held fonts must go first: freed
  // later, in the destructor, they would be freed twice and Tcl aborts.
  Tk_CreateEventHandler(main_window, StructureNotifyMask, &Interp::main_window_event, this);

  // With input methods on, Tk gives every window that receives an event its
  // own X input context, and Xlib passes every event past all of them, so each
  // event costs time in proportion to the windows made (a long schedule's
  // settings window has over ten per bell). So they are off, and a text entry
  // turns them on while it has the focus (use_input_methods_in).
  call({"tk", "useinputmethods", 0});
  auto on_path = [this](void (Interp::*handler)(const std::string&)) {
    return std::make_shared<ArgsCallback>([this, handler](const std::vector<std::string>& args) {
      if (!args.empty()) (this->*handler)(args[0]);
    });
  };
  register_command(on_path(&Interp::text_focus_in), "::tolvane::text_focus_in");
  register_command(on_path(&Interp::text_focus_out), "::tolvane::text_focus_out");
  register_command(on_path(&Interp::text_focus_out), "::tolvane::text_destroyed");

  // Bindings go on two shared tags, bound once here, rather than on each
  // widget: Tk 8.6 walks its whole binding table whenever a window is
  // destroyed, so with a binding per row clearing a list would take time
  // growing with the square of its length.
  // The scripts are fixed; Tk substitutes %W with the window's path as one word.
  call({"bind", kOwnedTag, "<Destroy>", "::tolvane::destroyed %W"});
  call({"bind", kTextTag, "<FocusIn>", "::tolvane::text_focus_in %W"});
  call({"bind", kTextTag, "<FocusOut>", "::tolvane::text_focus_out %W"});
  call({"bind", kTextTag, "<Destroy>", "::tolvane::text_destroyed %W"});
}

bool Interp::input_methods_on() { return call({"tk", "useinputmethods"}) == "1"; }

void Interp::use_input_methods_in(const std::string& entry_path) { add_bind_tag(entry_path, kTextTag); }

void Interp::text_focus_in(const std::string& entry_path) {
  input_method_owner_ = entry_path;
  if (input_methods_on()) return;
  call({"tk", "useinputmethods", 1});
  // Tk attaches the entry's input context when it sees a focus event with
  // input methods on; give it one now that they are.
  call({"event", "generate", entry_path, "<FocusIn>", "-detail", "NotifyAncestor"});
}

// Also on destroy: a focused entry destroyed with its window may see no FocusOut.
void Interp::text_focus_out(const std::string& entry_path) {
  if (input_method_owner_ != entry_path) return;
  input_method_owner_.clear();
  call({"tk", "useinputmethods", 0});
}

void Interp::add_bind_tag(const std::string& widget_path, const char* tag) {
  std::vector<std::string> tags = call_list({"bindtags", widget_path});
  for (const std::string& t : tags) {
    if (t == tag) return;
  }
  Words words{Word(tag)};
  words.insert(words.end(), tags.begin(), tags.end());
  call({"bindtags", widget_path, Word::list(words)});
}

void Interp::main_window_event(void* data, XEvent* event) {
  if (event->type == DestroyNotify) static_cast<Interp*>(data)->release_held_fonts();
}

void Interp::release_held_fonts() {
  for (void* font : held_fonts_) Tk_FreeFont(static_cast<Tk_Font>(font));
  held_fonts_.clear();
}

Interp::~Interp() {
  // "." may still be there (tests end with it open); destroying it then frees nothing twice.
  release_held_fonts();
  // Deleting the interpreter frees every registered command's closure.
  Tcl_Preserve(interp_);
  Tcl_DeleteInterp(interp_);
  Tcl_Release(interp_);
}

std::string Interp::call(const Words& words) {
  std::vector<Tcl_Obj*> objv;
  objv.reserve(words.size());
  for (const Word& w : words) objv.push_back(w.obj());
  if (Tcl_EvalObjv(interp_, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL) != TCL_OK) {
    throw TclError(result_text(interp_));
  }
  return result_text(interp_);
}

std::vector<std::string> Interp::call_list(const Words& words) {
  call(words);
  Tcl_Obj* result = Tcl_GetObjResult(interp_);
  Tcl_IncrRefCount(result);
  int count = 0;
  Tcl_Obj** items = nullptr;
  std::vector<std::string> out;
  if (Tcl_ListObjGetElements(interp_, result, &count, &items) != TCL_OK) {
    Tcl_DecrRefCount(result);
    throw TclError(result_text(interp_));
  }
  for (int i = 0; i < count; ++i) out.push_back(from_tcl(items[i]));
  Tcl_DecrRefCount(result);
  return out;
}

std::string Interp::register_command(std::shared_ptr<ArgsCallback> fn, std::string name) {
  if (name.empty()) name = "::tolvane::cb" + std::to_string(++next_id_);
  auto* record = new CommandRecord{this, std::move(fn)};
  Tcl_CreateObjCommand(interp_, name.c_str(), run_command, record, release_command);
  ++live_commands_;
  return name;
}

std::string Interp::command(Callback fn) {
  return register_command(std::make_shared<ArgsCallback>(
      [fn = std::move(fn)](const std::vector<std::string>&) { fn(); }));
}

std::string Interp::command(ArgsCallback fn) {
  return register_command(std::make_shared<ArgsCallback>(std::move(fn)));
}

void Interp::delete_command(const std::string& name) {
  Tcl_DeleteCommand(interp_, name.c_str());
}

void Interp::tie_to_widget(const std::string& command_name, const std::string& widget_path) {
  auto& list = tied_commands_[widget_path];
  if (list.empty()) add_bind_tag(widget_path, kOwnedTag);  // a no-op when it has the tag
  list.push_back(command_name);
}

void Interp::when_destroyed(const std::string& widget_path, Callback fn) {
  add_bind_tag(widget_path, kOwnedTag);
  destroy_actions_[widget_path].push_back(std::move(fn));
}

std::string Interp::widget_command(const std::string& widget_path, Callback fn) {
  std::string name = command(std::move(fn));
  tie_to_widget(name, widget_path);
  return name;
}

void Interp::widget_destroyed(const std::string& path) {
  auto it = tied_commands_.find(path);
  if (it != tied_commands_.end()) {
    std::vector<std::string> names = std::move(it->second);
    tied_commands_.erase(it);
    for (const std::string& name : names) delete_command(name);
  }
  auto actions = destroy_actions_.find(path);
  if (actions != destroy_actions_.end()) {
    std::vector<Callback> fns = std::move(actions->second);
    destroy_actions_.erase(actions);
    for (const Callback& fn : fns) {
      try {
        fn();
      } catch (const std::exception& e) {
        report_background_error(e.what());
      }
    }
  }
}

std::string Interp::unique_path(const std::string& parent, std::string_view kind) {
  std::string base = parent == "." ? std::string() : parent;
  return base + "." + std::string(kind) + std::to_string(++next_id_);
}

bool Interp::main_window_exists() { return Tk_MainWindow(interp_) != nullptr; }

void Interp::run_event_loop() {
  while (main_window_exists()) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

void Interp::update() {
  while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
  }
}

bool Interp::process_one_event(bool wait) {
  return Tcl_DoOneEvent(TCL_ALL_EVENTS | (wait ? 0 : TCL_DONT_WAIT)) != 0;
}

void Interp::report_background_error(const std::string& message, const std::string& source) {
  if (background_errors_.size() >= kKeptBackgroundErrors) {
    background_errors_.erase(background_errors_.begin());
  }
  background_errors_.push_back(message);
  // Once "." is gone the program is ending: a handler that was waiting in a
  // message box when the window closed (or a signal came) finds every toolkit
  // call refused, and that is no fault to tell anyone about.
  if (!main_window_exists()) return;
  // A cycle failing at every run is told once, not once a second.
  const std::string& key = source.empty() ? message : source;
  if (std::find(failing_sources_.begin(), failing_sources_.end(), key) != failing_sources_.end()) {
    return;
  }
  if (failing_sources_.size() >= kKeptFailingSources) failing_sources_.erase(failing_sources_.begin());
  failing_sources_.push_back(key);
  std::fprintf(stderr, "tolvane: %s\n", message.c_str());
  if (error_listener_) {
    // A copy: the listener may replace itself.
    ErrorListener listener = error_listener_;
    try {
      listener(source.empty() ? message : source, message);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tolvane: %s\n", e.what());  // never into the caller's Tcl frames
    }
  }
}

void Interp::guarded(const std::string& source, const Callback& action, Runs runs) {
  if (runs == Runs::on_demand) background_source_ran(source);
  try {
    action();
    if (runs == Runs::in_cycle) background_source_ran(source);
  } catch (const std::exception& e) {
    report_background_error(source + ": " + e.what(), source);
  }
}

void Interp::background_source_ran(const std::string& source) {
  auto it = std::find(failing_sources_.begin(), failing_sources_.end(), source);
  if (it != failing_sources_.end()) failing_sources_.erase(it);
}

}  // namespace tk
