#pragma once
// A scrolling list of rows on a canvas, laid out as "pack -fill x -padx -pady"
// in a frame of natural width would lay them out, but with each row its own
// window item at its own offset. X11 window sizes and positions are 16-bit, so
// one inner frame holding every row breaks past 32,767 pixels (about 450 rows);
// canvas coordinates have no such limit, and Tk unmaps items out of view.
#include <memory>
#include <string>
#include <vector>

#include "toolkit/widget.hpp"

namespace tk {

class RowStack {
 public:
  RowStack() = default;
  // Rows are created by the caller as children of canvas; padx is kept at both
  // sides of every row, pady above and below each.
  RowStack(Interp& interp, const Widget& canvas, int padx, int pady);

  // Destroys every row and its item (the canvas holds nothing else).
  void clear() const;
  // Lays out these rows (children of the canvas, top to bottom) after any rows
  // already placed, and sets the canvas's scroll region to the whole list.
  // Rows keep their requested height; all take the width of the widest.
  void place(const std::vector<std::string>& rows) const;
  // Scrolls the canvas as little as it takes to show whole the row that holds this
  // widget (a row, or a widget inside one), with its padding, and lets the canvas map
  // it; a row taller than the view shows its top. False when no row of the list holds it.
  bool see(const std::string& widget_path) const;
  // The -takefocus of the fields in rows. Tab's traversal (tk_focusNext) passes over
  // what is not viewable, and the canvas unmaps the rows out of its view; fields
  // with this are reached all the same (see follow_traversal).
  static Word takes_focus();
  // Brings the row that Tab or Shift-Tab in this top-level window is about to reach
  // into view before Tk's traversal moves the focus there: a row never mapped has no
  // window yet, and Tk neither focuses nor sends events to such a widget. Binds the
  // window's own tag (which its widgets carry) to Tk's <<NextWindow>> and <<PrevWindow>>.
  void follow_traversal(const std::string& toplevel) const;
  // Lets the mouse wheel scroll the list while the pointer is over it (its rows, the
  // canvas, or the scrollbar given): X11's buttons 4 and 5 up and down, and with Shift
  // sideways where the rows are wider than the view, by what a notch moves GTK's lists
  // (the view's extent to the power 2/3). Page Up and Page Down scroll it by nine tenths of
  // the view while the keyboard focus is in it, or elsewhere in this top-level window when
  // it is the window's only list. Nothing moves while the whole list is in view. A type
  // choice (ttk::combobox) in a row leaves its value alone under the wheel: the list scrolls.
  void scroll_with_wheel_and_page_keys(const std::string& toplevel,
                                       const std::string& scrollbar) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tk
