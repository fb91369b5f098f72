#include "toolkit/row_stack.hpp"

#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace tk {

namespace {

constexpr size_t kWindowStride = 32;

// What a row's event handler knows: its list and its place in it. Freed when
// the row is destroyed (Tk drops a window's handlers with it).
struct RowWatch {
  std::weak_ptr<RowStack::State> list;
  size_t row;
  std::uint64_t generation;  // rows of an earlier fill are gone or going
};

}  // namespace

struct RowStack::State : std::enable_shared_from_this<State> {
  Interp* interp = nullptr;
  Widget canvas;
  int padx = 0, pady = 0;
  // Where the wheel and the page keys reach it (scroll_with_wheel_and_page_keys).
  std::string toplevel, scrollbar;

  // Per row, top to bottom: its window, canvas item, requested width and height, top edge.
  std::vector<Tk_Window> windows;
  std::vector<std::string> items;
  std::vector<int> widths, heights, tops;
  int width = 0;  // every row's width: the widest request
  std::uint64_t generation = 0;

  // The words of every row's item, made once (see tk::Word).
  Words create_item;  // path create window
  Word x_word{0}, window_option{"-window"};
  Words item_options{"-anchor", "nw", "-width"};

  // Rows that may have changed their request since the last layout; laid out
  // again when Tk is idle.
  std::vector<size_t> suspects;
  bool idle_pending = false;

  int top_after(size_t row) const { return tops[row] + heights[row] + pady; }
  int total_height() const { return windows.empty() ? 0 : top_after(windows.size() - 1); }

  void set_region() const {
    canvas.configure({"-scrollregion",
                      Word::list({0, 0, windows.empty() ? 0 : width + 2 * padx, total_height()})});
  }

  // A row's border (the highlights), texts or fonts changed, and with them,
  // perhaps, its request. Its geometry manager computes the new request when
  // Tk is idle; the layout looks after that, once for any number of rows.
  static void row_event(ClientData data, XEvent* event) {
    auto* watch = static_cast<RowWatch*>(data);
    std::shared_ptr<State> self = watch->list.lock();
    const bool current = self && watch->generation == self->generation;
    if (event->type == DestroyNotify) {
      // A row destroyed other than by clear() keeps its place, empty.
      if (current) self->windows[watch->row] = nullptr;
      delete watch;
      return;
    }
    if (event->type != ConfigureNotify || !current) return;
    self->suspects.push_back(watch->row);
    if (!self->idle_pending) {
      self->idle_pending = true;
      Tcl_DoWhenIdle(&State::wait_for_requests, new std::weak_ptr<State>(self));
    }
  }

  // The geometry managers' idle work for these events was queued with them, some
  // of it after this; an idle handler queued while idle work runs waits for the
  // next round, after all of it.
  static void wait_for_requests(ClientData data) { Tcl_DoWhenIdle(&State::run_idle, data); }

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
    std::vector<size_t> rows = std::move(suspects);
    suspects.clear();
    if (!canvas.exists()) return;
    size_t moved_from = SIZE_MAX;
    bool width_changed = false;
    for (size_t row : rows) {
      if (row >= windows.size() || windows[row] == nullptr) continue;
      const int w = Tk_ReqWidth(windows[row]);
      const int h = Tk_ReqHeight(windows[row]);
      if (h != heights[row]) {
        heights[row] = h;
        moved_from = std::min(moved_from, row + 1);
      }
      if (w != widths[row]) {
        widths[row] = w;
        width_changed = true;
      }
    }
    if (width_changed) {
      const int widest = *std::max_element(widths.begin(), widths.end());
      if (widest != width) {
        width = widest;
        for (const std::string& item : items) canvas.call("itemconfigure", {item, "-width", width});
      }
    }
    if (moved_from == SIZE_MAX && !width_changed) return;
    for (size_t row = moved_from; row < windows.size(); ++row) {
      const int top = top_after(row - 1) + pady;
      if (top == tops[row]) continue;
      tops[row] = top;
      canvas.call("coords", {items[row], padx, top});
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
  s.create_item = {Word(canvas.path()), "create", "window"};
  s.x_word = Word(padx);
  // The layout lives as long as the canvas, whoever else lets go of it.
  interp.tie_to_widget(interp.command([state = state_] { (void)state; }), canvas.path());
}

void RowStack::clear() const {
  State& s = *state_;
  ++s.generation;
  s.canvas.destroy_children();
  s.canvas.call("delete", {"all"});
  s.windows.clear();
  s.items.clear();
  s.widths.clear();
  s.heights.clear();
  s.tops.clear();
  s.suspects.clear();
  s.width = 0;
}

void RowStack::place(const std::vector<std::string>& rows) const {
  State& s = *state_;
  Interp& tk = *s.interp;
  // Let the rows' own geometry managers compute what each row asks for.
  tk.call({"update", "idletasks"});
  Tk_Window main_window = Tk_MainWindow(tk.raw());
  // The new rows are looked up and given their items before the list takes them, so that a
  // row that cannot be placed fails the call and leaves the list as it was.
  std::vector<Tk_Window> windows;
  std::vector<int> widths, heights, tops;
  for (const std::string& path : rows) {
    Tk_Window window = Tk_NameToWindow(tk.raw(), path.c_str(), main_window);
    if (window == nullptr) throw TclError(Tcl_GetString(Tcl_GetObjResult(tk.raw())));
    windows.push_back(window);
    widths.push_back(Tk_ReqWidth(window));
    heights.push_back(Tk_ReqHeight(window));
  }
  const size_t first = s.windows.size();
  const size_t count = first + windows.size();
  // Every 32nd row, and the last, gets its X window now. Tk 8.6 gives a window
  // that has none one when it is destroyed, and to stack it walks the later
  // siblings until one has an X window; rows out of view are never mapped, so
  // clearing a long list would walk all the rows after each. With these no walk
  // passes 32 rows, at the cost of one window made ahead per 32 rows rather
  // than one per row. Last first, so that making each stops at the one after it.
  for (size_t row = count; row-- > first;) {
    if (row % kWindowStride == kWindowStride - 1 || row + 1 == count) {
      Tk_MakeWindowExist(windows[row - first]);
    }
  }

  int widest = s.widths.empty() ? 0 : *std::max_element(s.widths.begin(), s.widths.end());
  if (!widths.empty()) widest = std::max(widest, *std::max_element(widths.begin(), widths.end()));
  std::vector<std::string> items;
  try {
    for (size_t i = 0; i < windows.size(); ++i) {
      const size_t row = first + i;
      int top = s.pady;
      if (i > 0) {
        top = tops[i - 1] + heights[i - 1] + 2 * s.pady;
      } else if (row > 0) {
        top = s.top_after(row - 1) + s.pady;
      }
      tops.push_back(top);
      Words create = s.create_item;
      create.insert(create.end(), {s.x_word, Word(top), s.window_option, Word(rows[i])});
      create.insert(create.end(), s.item_options.begin(), s.item_options.end());
      create.emplace_back(widest);
      items.push_back(tk.call(create));
    }
  } catch (const TclError&) {
    Words remove{Word(s.canvas.path()), "delete"};
    remove.insert(remove.end(), items.begin(), items.end());
    if (!items.empty()) tk.call(remove);
    throw;
  }

  s.windows.insert(s.windows.end(), windows.begin(), windows.end());
  s.widths.insert(s.widths.end(), widths.begin(), widths.end());
  s.heights.insert(s.heights.end(), heights.begin(), heights.end());
  s.tops.insert(s.tops.end(), tops.begin(), tops.end());
  s.items.insert(s.items.end(), items.begin(), items.end());
  for (size_t row = first; row < count; ++row) {
    Tk_CreateEventHandler(s.windows[row], StructureNotifyMask, &State::row_event,
                          new RowWatch{state_, row, s.generation});
  }
  if (widest != s.width) {
    s.width = widest;
    for (size_t row = 0; row < first; ++row) {
      s.canvas.call("itemconfigure", {s.items[row], "-width", widest});
    }
  }
  s.set_region();
}

bool RowStack::see(const std::string& widget_path) const {
  const State& s = *state_;
  const std::string prefix = s.canvas.path() + ".";
  if (widget_path.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string row_path = widget_path.substr(0, widget_path.find('.', prefix.size()));
  for (size_t row = 0; row < s.windows.size(); ++row) {
    if (s.windows[row] == nullptr || row_path != Tk_PathName(s.windows[row])) continue;
    Interp& tk = *s.interp;
    const int total = s.total_height();
    const int view_top = static_cast<int>(std::stod(s.canvas.call("canvasy", {0})));
    const int view_height = std::stoi(tk.call({"winfo", "height", s.canvas.path()}));
    const int top = s.tops[row] - s.pady;
    const int bottom = s.tops[row] + s.heights[row] + s.pady;
    int wanted = view_top;
    if (top < view_top || bottom - top > view_height) {
      wanted = top;
    } else if (bottom > view_top + view_height) {
      wanted = bottom - view_height;
    }
    if (wanted != view_top && total > 0) {
      char fraction[32];
      std::snprintf(fraction, sizeof fraction, "%.17g", static_cast<double>(wanted) / total);
      s.canvas.call("yview", {"moveto", fraction});
      // The canvas maps the rows now in view when it redraws.
      tk.call({"update", "idletasks"});
    }
    return true;
  }
  return false;
}

// A command prefix that Tk's traversal calls with the widget's path: always 1.
Word RowStack::takes_focus() { return Word::list({"winfo", "exists"}); }

void RowStack::follow_traversal(const std::string& toplevel) const {
  Interp& tk = *state_->interp;
  const std::weak_ptr<State> weak = state_;
  const std::string command = tk.command(ArgsCallback([weak](const std::vector<std::string>& args) {
    std::shared_ptr<State> self = weak.lock();
    if (!self || args.size() != 2 || !self->canvas.exists()) return;
    try {
      // The widget Tk's own binding, run after this one, moves the focus to.
      const char* step = args[0] == "next" ? "tk_focusNext" : "tk_focusPrev";
      const std::string reached = self->interp->call({step, args[1]});
      RowStack stack;
      stack.state_ = self;
      stack.see(reached);
    } catch (const std::exception& e) {
      self->interp->report_background_error(std::string("list traversal: ") + e.what());
    }
  }));
  tk.tie_to_widget(command, state_->canvas.path());
  // Fixed scripts: the registered command's name, a word, and Tk's %W, the focused widget.
  tk.call({"bind", toplevel, "<<NextWindow>>", command + " next %W"});
  tk.call({"bind", toplevel, "<<PrevWindow>>", command + " prev %W"});
}

namespace {

// The lists of one interpreter that take the wheel and the page keys, and the one command
// that their bindings call: kept with the interpreter (its associated data).
struct ScrollingLists {
  std::string command;
  std::vector<std::weak_ptr<RowStack::State>> lists;
};
constexpr const char* kScrollingLists = "tolvane::scrolling_lists";

bool holds(const RowStack::State& list, const std::string& widget) {
  const std::string& canvas = list.canvas.path();
  return widget == canvas || widget == list.scrollbar ||
         (widget.size() > canvas.size() && widget.compare(0, canvas.size(), canvas) == 0 &&
          widget[canvas.size()] == '.');
}

// One notch of the wheel, or one page, along an axis: the view moves by that much or to
// the region's end, whichever is nearer; a view that shows the whole region stays.
bool scroll_view(const RowStack::State& s, char axis, double steps, bool pages) {
  Interp& tk = *s.interp;
  if (!s.canvas.exists()) return false;
  const bool vertical = axis == 'y';
  const std::vector<std::string> region = tk.call_list({s.canvas.path(), "cget", "-scrollregion"});
  if (region.size() != 4) return false;
  const double extent = std::stod(region[vertical ? 3 : 2]) - std::stod(region[vertical ? 1 : 0]);
  // The part in view as the canvas's own fractions of the region, as moveto takes them.
  const std::vector<std::string> shown = tk.call_list({s.canvas.path(), vertical ? "yview" : "xview"});
  if (shown.size() != 2 || extent <= 0) return false;
  const double first = std::stod(shown[0]) * extent;
  const double view = (std::stod(shown[1]) - std::stod(shown[0])) * extent;
  if (view >= extent - 0.5 || view < 1) return false;
  const double step = pages ? view * 0.9 : std::round(std::pow(view, 2.0 / 3.0));
  const double wanted = std::clamp(first + steps * step, 0.0, extent - view);
  if (std::fabs(wanted - first) < 0.5) return false;
  char fraction[32];
  std::snprintf(fraction, sizeof fraction, "%.17g", wanted / extent);
  s.canvas.call(vertical ? "yview" : "xview", {"moveto", fraction});
  return true;
}

}  // namespace

void RowStack::scroll_with_wheel_and_page_keys(const std::string& toplevel,
                                               const std::string& scrollbar) const {
  Interp& tk = *state_->interp;
  state_->toplevel = toplevel;
  state_->scrollbar = scrollbar;
  auto* lists = static_cast<ScrollingLists*>(Tcl_GetAssocData(tk.raw(), kScrollingLists, nullptr));
  if (lists == nullptr) {
    lists = new ScrollingLists;
    Tcl_SetAssocData(
        tk.raw(), kScrollingLists,
        [](ClientData data, Tcl_Interp*) { delete static_cast<ScrollingLists*>(data); }, lists);
    Interp* interp = &tk;
    // Called as: wheel AXIS STEPS WIDGET, page STEPS WIDGET, or choice STEPS WIDGET.
    lists->command = tk.command(ArgsCallback([interp, lists](const std::vector<std::string>& args) {
      if (args.size() < 3) return;
      const std::string& widget = args.back();
      const int steps = std::stoi(args[args.size() - 2]);
      std::shared_ptr<State> under, only_in_window;
      int in_window = 0;
      std::string window;
      auto& all = lists->lists;
      all.erase(std::remove_if(all.begin(), all.end(),
                               [](const std::weak_ptr<State>& w) {
                                 auto list = w.lock();
                                 return !list || !list->canvas.exists();
                               }),
                all.end());
      for (const std::weak_ptr<State>& weak : all) {
        std::shared_ptr<State> list = weak.lock();
        if (holds(*list, widget)) under = list;
        if (args[0] == "page") {
          if (window.empty()) window = interp->call({"winfo", "toplevel", widget});
          if (list->toplevel == window) {
            ++in_window;
            only_in_window = list;
          }
        }
      }
      try {
        if (args[0] == "choice") {
          // The window's own binding scrolls the list the choice is in; elsewhere the
          // choice takes the wheel as Tk's own binding would.
          if (!under) interp->call({"ttk::combobox::Scroll", widget, steps});
          return;
        }
        if (args[0] == "page" && !under && in_window == 1) under = only_in_window;
        if (!under) return;
        if (args[0] == "page") {
          scroll_view(*under, 'y', steps, true);
        } else if (args.size() == 4) {
          scroll_view(*under, args[1] == "x" ? 'x' : 'y', steps, false);
        }
      } catch (const std::exception& e) {
        interp->report_background_error(std::string("list scrolling: ") + e.what());
      }
    }));
    // Tk's type choice turns its value with the wheel, rows over which the wheel scrolls
    // the list included; the command above leaves choices inside a list alone.
    for (const char* button : {"<Button-4>", "<Button-5>"}) {
      const char* steps = button[8] == '4' ? " -1 %W" : " 1 %W";
      tk.call({"bind", "TCombobox", button, lists->command + " choice" + steps});
    }
  }
  lists->lists.push_back(state_);
  const std::string& command = lists->command;
  // Fixed scripts: the registered command's name, words, and Tk's %W. The window's own tag
  // (which its widgets carry) reaches the list's rows wherever the pointer is over one; the
  // scrollbar's own binding stops Tk's, which would scroll it by half a view as well.
  const struct {
    const char* sequence;
    const char* words;
  } bindings[] = {{"<Button-4>", " wheel y -1 %W"},       {"<Button-5>", " wheel y 1 %W"},
                  {"<Shift-Button-4>", " wheel x -1 %W"}, {"<Shift-Button-5>", " wheel x 1 %W"}};
  for (const auto& b : bindings) {
    tk.call({"bind", toplevel, b.sequence, command + b.words});
    if (!scrollbar.empty()) tk.call({"bind", scrollbar, b.sequence, command + b.words + "; break"});
  }
  tk.call({"bind", toplevel, "<Prior>", command + " page -1 %W"});
  tk.call({"bind", toplevel, "<Next>", command + " page 1 %W"});
}

}  // namespace tk
