/*
 * Turns operations on a widget into Tcl commands, built as word lists and run through the
 * interpreter the handle points to. Subcommands of the widget itself put its path first, by way of
 * call(); pack, grid, bind, winfo and destroy are commands of their own and take the path as an
 * argument. interp() is the common guard for a handle without an interpreter, while exists() and
 * destroy() test for that themselves.
 */
#include "toolkit/widget.hpp"

namespace tk {

Widget Widget::create(Interp& interp, std::string_view kind, const std::string& parent,
                      const Words& options) {
  // Keeps what follows the last colon, so "ttk::scrollbar" gives "scrollbar" and "frame" stays
  // whole.
  std::string leaf(kind.substr(kind.rfind(':') == std::string_view::npos ? 0 : kind.rfind(':') + 1));
  Widget w(interp, interp.unique_path(parent, leaf));
  Words words{Word(kind), Word(w.path_)};
  words.insert(words.end(), options.begin(), options.end());
  interp.call(words);
  if (kind == "entry" || kind == "ttk::entry") interp.use_input_methods_in(w.path_);
  return w;
}

Interp& Widget::interp() const {
  if (interp_ == nullptr) throw TclError("no widget: the handle was never given one");
  return *interp_;
}

std::string Widget::call(std::string_view subcommand, const Words& args) const {
  Words words{Word(path_), Word(subcommand)};
  words.insert(words.end(), args.begin(), args.end());
  return interp().call(words);
}

void Widget::configure(const Words& options) const { call("configure", options); }

std::string Widget::cget(std::string_view option) const { return call("cget", {Word(option)}); }

void Widget::pack(const Words& options) const {
  Words words{"pack", Word(path_)};
  words.insert(words.end(), options.begin(), options.end());
  interp().call(words);
}

void Widget::grid(const Words& options) const {
  Words words{"grid", Word(path_)};
  words.insert(words.end(), options.begin(), options.end());
  interp().call(words);
}

void Widget::on(std::string_view option, Callback fn) const {
  configure({Word(option), interp().widget_command(path_, std::move(fn))});
}

void Widget::bind(std::string_view sequence, Callback fn) const {
  Interp& tk = interp();
  // With no leading + on the script, Tk replaces an earlier binding of this sequence on the
  // widget.
  tk.call({"bind", path_, sequence, tk.widget_command(path_, std::move(fn))});
}

bool Widget::exists() const {
  return interp_ != nullptr && interp_->call({"winfo", "exists", path_}) == "1";
}

void Widget::destroy() const {
  // Tk's destroy ignores a path that no longer exists, so a repeated call does nothing.
  if (interp_ != nullptr) interp_->call({"destroy", path_});
}

std::vector<std::string> Widget::children() const {
  return interp().call_list({"winfo", "children", path_});
}

void Widget::destroy_children() const {
  std::vector<std::string> kids = children();
  if (kids.empty()) return;
  Words words{"destroy"};
  words.insert(words.end(), kids.begin(), kids.end());
  interp().call(words);
}

}  // namespace tk
