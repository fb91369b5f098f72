#include "toolkit/row_stack.hpp"

#include <tcl.h>

#include <algorithm>
#include <unordered_map>

namespace tk {

struct RowStack::State : std::enable_shared_from_this<State> {
  Interp* interp = nullptr;
  Widget canvas;
  int padx = 0, pady = 0;
  std::string tag;  // the bind tag every row carries, for its <Configure>

  // Per row, top to bottom: path, canvas item, requested width, height, top edge.
  std::vector<std::string> paths, items;
  std::vector<int> widths, heights, tops;
  std::unordered_map<std::string, size_t> index_of;
  int width = 0;  // every row's width: the widest request

  // What changed since the last layout; laid out again when Tk is idle.
  size_t moved_from = SIZE_MAX;
  bool width_changed = false;
  bool idle_pending = false;

  int top_after(size_t row) const { return tops[row] + heights[row] + pady; }
  int total_height() const { return paths.empty() ? 0 : top_after(paths.size() - 1); }

  void set_region() const {
    canvas.configure({"-scrollregion",
                      Word::list({0, 0, paths.empty() ? 0 : width + 2 * padx, total_height()})});
  }

  // A row took a new size: Tk resizes a window item's window to its request,
  // and a row's request changes with its border (the highlights) or its texts.
  void configured(const std::string& path, int height) {
    auto it = index_of.find(path);
    if (it == index_of.end()) return;
    const size_t row = it->second;
    if (height != heights[row]) {
      heights[row] = height;
      moved_from = std::min(moved_from, row + 1);
    }
    const int req = std::stoi(interp->call({"winfo", "reqwidth", path}));
    if (req != widths[row]) {
      widths[row] = req;
      width_changed = true;
    }
    if ((moved_from != SIZE_MAX || width_changed) && !idle_pending) {
      idle_pending = true;
      Tcl_DoWhenIdle(&State::run_idle, new std::weak_ptr<State>(weak_from_this()));
    }
  }

  static void run_idle(ClientData data) {
    auto* weak = static_cast<std::weak_ptr<State>*>(data);
    std::shared_ptr<State> self = weak->lock();
    delete weak;
    if (!self) return;
    self->idle_pending = false;
    try {
      self->relayout();
    } catch (const std::exception& e) {
      self->interp->report_background_error(std::string("row layout: ") + e.what());
    }
  }

  void relayout() {
    if (!canvas.exists()) return;
    if (width_changed) {
      width_changed = false;
      const int widest = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
      if (widest != width) {
        width = widest;
        for (const std::string& item : items) canvas.call("itemconfigure", {item, "-width", width});
      }
    }
    if (moved_from != SIZE_MAX) {
      for (size_t row = moved_from; row < paths.size(); ++row) {
        const int top = row == 0 ? pady : top_after(row - 1) + pady;
        if (top == tops[row]) continue;
        tops[row] = top;
        canvas.call("coords", {items[row], padx, top});
      }
      moved_from = SIZE_MAX;
    }
    set_region();
  }
};

RowStack::RowStack(Interp& interp, const Widget& canvas, int padx, int pady)
    : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.interp = &interp;
  s.canvas = canvas;
  s.padx = padx;
  s.pady = pady;
  s.tag = "TolvaneRowOf" + canvas.path();
  // The command holds the layout for as long as the canvas lives, whoever else lets go.
  std::string configured = interp.command(
      ArgsCallback([state = state_](const std::vector<std::string>& args) {
        if (args.size() == 2) state->configured(args[0], std::stoi(args[1]));
      }));
  interp.tie_to_widget(configured, canvas.path());
  interp.call({"bind", s.tag, "<Configure>", Word::list({configured, "%W", "%h"})});
}

const Widget& RowStack::canvas() const { return state_->canvas; }

void RowStack::clear() const {
  State& s = *state_;
  s.canvas.destroy_children();
  s.canvas.call("delete", {"all"});
  s.paths.clear();
  s.items.clear();
  s.widths.clear();
  s.heights.clear();
  s.tops.clear();
  s.index_of.clear();
  s.width = 0;
  s.moved_from = SIZE_MAX;
  s.width_changed = false;
}

void RowStack::place(const std::vector<std::string>& rows) const {
  State& s = *state_;
  Interp& tk = *s.interp;
  // Let the rows' own geometry managers compute what each row asks for.
  tk.call({"update", "idletasks"});
  const size_t first = s.paths.size();
  for (const std::string& path : rows) {
    s.index_of[path] = s.paths.size();
    s.paths.push_back(path);
    s.widths.push_back(std::stoi(tk.call({"winfo", "reqwidth", path})));
    s.heights.push_back(std::stoi(tk.call({"winfo", "reqheight", path})));
  }
  const int widest = s.widths.empty() ? 0 : *std::max_element(s.widths.begin(), s.widths.end());
  if (widest != s.width) {
    s.width = widest;
    for (const std::string& item : s.items) s.canvas.call("itemconfigure", {item, "-width", widest});
  }
  for (size_t row = first; row < s.paths.size(); ++row) {
    const int top = row == 0 ? s.pady : s.top_after(row - 1) + s.pady;
    s.tops.push_back(top);
    s.items.push_back(s.canvas.call("create", {"window", s.padx, top, "-window", s.paths[row],
                                               "-anchor", "nw", "-width", s.width}));
    Words tags{Word(s.tag)};
    for (const std::string& t : tk.call_list({"bindtags", s.paths[row]})) tags.emplace_back(t);
    tk.call({"bindtags", s.paths[row], Word::list(tags)});
  }
  s.set_region();
}

}  // namespace tk
