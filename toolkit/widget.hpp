#pragma once
// A handle on one Tk widget by its path. Holds no ownership: Tk owns widgets,
// and a handle to a destroyed widget reports that through exists(). A default
// handle names no widget: it does not exist, and every call on it throws TclError.
#include <string>

#include "toolkit/interp.hpp"

namespace tk {

class Widget {
 public:
  Widget() = default;
  Widget(Interp& interp, std::string path) : interp_(&interp), path_(std::move(path)) {}

  // Creates a widget of the given class ("frame", "ttk::scrollbar", ...) under parent.
  static Widget create(Interp& interp, std::string_view kind, const std::string& parent,
                       const Words& options = {});

  const std::string& path() const { return path_; }
  Interp& interp() const;
  bool valid() const { return interp_ != nullptr; }

  // Runs "path subcommand args...".
  std::string call(std::string_view subcommand, const Words& args = {}) const;
  void configure(const Words& options) const;
  std::string cget(std::string_view option) const;
  void pack(const Words& options = {}) const;
  void grid(const Words& options = {}) const;
  // Registers fn as this widget's -command (or another option), deleted with the widget.
  void on(std::string_view option, Callback fn) const;
  // Binds an event sequence to fn; the binding's command goes with the widget.
  void bind(std::string_view sequence, Callback fn) const;
  bool exists() const;
  void destroy() const;
  std::vector<std::string> children() const;
  // Destroys every child in one call.
  void destroy_children() const;

 private:
  Interp* interp_ = nullptr;
  std::string path_;
};

// Creates a widget of the given class under parent, in parent's interpreter.
inline Widget make(std::string_view kind, const Widget& parent, const Words& options = {}) {
  return Widget::create(parent.interp(), kind, parent.path(), options);
}

}  // namespace tk
