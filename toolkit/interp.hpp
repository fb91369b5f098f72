#pragma once
// The one doorway into Tcl/Tk. Every toolkit call is a list of words run with
// Tcl_EvalObjv, one Tcl object per word, so no text ever becomes script.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct Tcl_Interp;
struct Tcl_Obj;
union _XEvent;

namespace tk {

class TclError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One word of a toolkit call; holds a reference to its Tcl object. Tcl keeps
// what it looks up for a word (an option's entry, a colour, a font) in that
// object, so a word made once and passed to many calls, such as one per row of
// a long list, saves those lookups on every call after the first.
class Word {
 public:
  Word(std::string_view text);  // NOLINT(google-explicit-constructor): words read like text
  Word(const std::string& text) : Word(std::string_view(text)) {}  // NOLINT
  Word(const char* text) : Word(std::string_view(text)) {}         // NOLINT
  Word(int value);                                                  // NOLINT
  static Word list(const std::vector<Word>& items);
  // Bytes as they are (a Tcl byte array), for data such as an image's.
  static Word bytes(std::string_view data);
  Word(const Word& other);
  Word& operator=(const Word& other);
  ~Word();
  Tcl_Obj* obj() const { return obj_; }

 private:
  explicit Word(Tcl_Obj* obj);
  Tcl_Obj* obj_;
};
using Words = std::vector<Word>;

// A padding pair: (before, after), i.e. left and right or top and bottom.
Word pad(int before, int after);

// A Tk font description: family, size in points, optional style words.
Word font(std::string_view family, int points, std::string_view style = {});

using Callback = std::function<void()>;
using ArgsCallback = std::function<void(const std::vector<std::string>& args)>;

// How an action run through Interp::guarded is told about: an operator's action
// (a button, a key) at every attempt that fails; a cycle (a timer that re-arms
// itself) once, until it has run through again.
enum class Runs { on_demand, in_cycle };

class Interp {
 public:
  // Creates an interpreter with Tk loaded and its main window ".". Throws TclError.
  Interp();
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  // Runs one command; returns its result as UTF-8. Throws TclError with Tcl's message.
  std::string call(const Words& words);
  // Runs one command and splits its result as a Tcl list; a result that is not a
  // list throws TclError.
  std::vector<std::string> call_list(const Words& words);

  // Registers a C++ closure as a command under a generated name and returns
  // the name. An exception from the closure becomes a Tcl error with its text.
  std::string command(Callback fn);
  std::string command(ArgsCallback fn);
  void delete_command(const std::string& name);
  // Deletes the command when the widget is destroyed, so rebuilt widgets do not leak commands.
  void tie_to_widget(const std::string& command_name, const std::string& widget_path);
  // Runs fn once when the widget itself (not a child of it) is destroyed.
  void when_destroyed(const std::string& widget_path, Callback fn);
  // A command for a widget's -command option, deleted with the widget.
  std::string widget_command(const std::string& widget_path, Callback fn);

  // Lets input methods (compose keys, dead keys, IMEs) serve this text entry
  // while it has the keyboard focus; see the constructor for why only then.
  void use_input_methods_in(const std::string& entry_path);
  bool input_methods_on();

  // A fresh child path under parent, e.g. ".f12".
  std::string unique_path(const std::string& parent, std::string_view kind);

  // Runs the event loop until the main window is destroyed.
  void run_event_loop();
  // Handles all pending events and idle work without waiting.
  void update();
  // Handles one event, waiting for it when asked. Returns whether one was handled.
  bool process_one_event(bool wait);
  bool main_window_exists();

  // Runs an action of a button, a timer or a key, named by source: a failure is
  // reported ("source: what failed", below), never thrown into Tcl's frames. An
  // on_demand action's failure is news at every attempt; an in_cycle one's once,
  // until the cycle has run through.
  void guarded(const std::string& source, const Callback& action, Runs runs = Runs::on_demand);
  // fn, for another object to call later from the loop (an answer, a timer): it runs only
  // while *alive holds, its owner's flag, and guarded as source.
  template <class... Args>
  std::function<void(Args...)> while_alive(std::shared_ptr<const bool> alive, std::string source,
                                           std::function<void(Args...)> fn) {
    return [this, alive = std::move(alive), source = std::move(source),
            fn = std::move(fn)](Args... args) {
      if (!*alive) return;
      guarded(source, [&] { fn(args...); });
    };
  }

  // The most recent errors raised in callbacks and timers that had no caller to
  // report to, oldest first: at most kKeptBackgroundErrors of them.
  static constexpr size_t kKeptBackgroundErrors = 100;
  const std::vector<std::string>& background_errors() const { return background_errors_; }
  // Keeps the error, and unless its source has failed since it last ran cleanly
  // (background_source_ran), writes it to standard error and hands it to the
  // listener, if any: a failure is told once, not at every run of what keeps
  // failing. source names what failed (a button, a timer), the message itself when empty.
  void report_background_error(const std::string& message, const std::string& source = {});
  // The source ran to its end: its next failure is told again.
  void background_source_ran(const std::string& source);
  using ErrorListener = std::function<void(const std::string& source, const std::string& message)>;
  // Who shows such errors to the operator; an empty listener stops that.
  void on_background_error(ErrorListener listener) { error_listener_ = std::move(listener); }
  // Hands over the errors reported so far and forgets them.
  std::vector<std::string> take_background_errors() { return std::exchange(background_errors_, {}); }
  size_t live_command_count() const { return live_commands_; }

  Tcl_Interp* raw() { return interp_; }

 private:
  std::string register_command(std::shared_ptr<ArgsCallback> fn, std::string name = {});
  void widget_destroyed(const std::string& path);
  void text_focus_in(const std::string& entry_path);
  void text_focus_out(const std::string& entry_path);
  void add_bind_tag(const std::string& widget_path, const char* tag);
  static void main_window_event(void* data, union _XEvent* event);
  void release_held_fonts();

  Tcl_Interp* interp_ = nullptr;
  // Tk's standard fonts, held for the interpreter's life (see the constructor).
  std::vector<void*> held_fonts_;
  std::string input_method_owner_;  // the entry that switched input methods on
  std::uint64_t next_id_ = 0;
  std::map<std::string, std::vector<std::string>> tied_commands_;
  std::map<std::string, std::vector<Callback>> destroy_actions_;
  std::vector<std::string> background_errors_;
  // Sources written to standard error and not run cleanly since, oldest first; a
  // few dozen at most (a source without a name is its message).
  static constexpr size_t kKeptFailingSources = 64;
  std::vector<std::string> failing_sources_;
  ErrorListener error_listener_;
  size_t live_commands_ = 0;
  friend void release_command(void* data);
};

}  // namespace tk
