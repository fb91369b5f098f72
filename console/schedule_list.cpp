// The right half of the main window: the schedule list and its highlights.
#include <map>

#include "console/main_window.hpp"
#include "toolkit/text.hpp"
#include "ui/focus_ring.hpp"

namespace console {

using schedule::BellPtr;
using tk::font;
using tk::make;
using tk::Word;

namespace {

// The match is exact: "alert" gives #ff6b6b, while "Alert", an empty type or one not in the table
// gives the grey #95a5a6. The result points at a string literal, so callers may keep it.
const char* type_color(const std::string& type) {
  static const std::map<std::string, const char*> colors = {
      {"alert", "#ff6b6b"},  {"worship", "#9b59b6"},  {"song", "#3498db"},
      {"period", "#2ecc71"}, {"register", "#f39c12"}, {"interval", "#1abc9c"},
      {"end", "#e74c3c"},
  };
  auto it = colors.find(type);
  return it == colors.end() ? "#95a5a6" : it->second;
}

}  // namespace

// Builds top down, as each step needs the one before: the heading, then the canvas and scrollbar,
// then the row stack over them, and the rows last, since refresh_bell_list works through
// bell_rows_ and bell_list_frame.
void MainWindow::create_right_panel(const tk::Widget& main_area) {
  tk::Widget right = make("frame", main_area, {"-bg", palette::panel});
  right.grid({"-row", 0, "-column", 1, "-sticky", "nsew"});
  // Only row 1 and column 0 have weight, so spare space goes to the list and the heading keeps its
  // height.
  tk_.call({"grid", "rowconfigure", right.path(), 1, "-weight", 1});
  tk_.call({"grid", "columnconfigure", right.path(), 0, "-weight", 1});

  tk::Widget heading = make("frame", right, {"-bg", palette::panel});
  heading.grid({"-row", 0, "-column", 0, "-sticky", "ew", "-padx", px(10), "-pady", px(10)});
  make("label", heading,
       {"-text", "Bell Schedule", "-font", font("Helvetica", 18, "bold"), "-bg", palette::panel,
        "-fg", palette::text})
      .pack({"-side", "left"});
  tk::Words settings_options{"-text", "⚙", "-font", font("Helvetica", 16), "-bg",
                             palette::small_button, "-fg", palette::text, "-activebackground",
                             palette::row, "-relief", "raised", "-bd", scale_.border(2),
                             "-cursor", "hand2", "-width", 3};
  const tk::Words ring = ui::focus_ring(scale_, palette::panel);
  settings_options.insert(settings_options.end(), ring.begin(), ring.end());
  settings_btn = make("button", heading, settings_options);
  settings_btn.on("-command", [this] { tk_.guarded("settings", actions_.open_settings); });
  settings_btn.pack({"-side", "right"});

  tk::Widget list_frame = make("frame", right, {"-bg", palette::card});
  list_frame.grid({"-row", 1, "-column", 0, "-sticky", "nsew", "-padx", px(10), "-pady",
                   scale_.pad(0, 10)});
  bell_canvas = make("canvas", list_frame, {"-bg", palette::card, "-highlightthickness", 0});
  tk::Widget scrollbar =
      make("ttk::scrollbar", list_frame,
           {"-orient", "vertical", "-command", Word::list({bell_canvas.path(), "yview"})});
  // Canvas and scrollbar each name the other's path, so this half of the link has to wait until
  // the scrollbar exists.
  bell_canvas.configure({"-yscrollcommand", Word::list({scrollbar.path(), "set"})});
  bell_canvas.pack({"-side", "left", "-fill", "both", "-expand", 1});
  scrollbar.pack({"-side", "right", "-fill", "y"});
  // The rows are made as children of the canvas itself; there is no frame in between.
  bell_list_frame = bell_canvas;
  bell_rows_ = tk::RowStack(tk_, bell_canvas, px(10), px(5));
  // A speaker button reached with Tab is scrolled into view.
  bell_rows_.follow_traversal(".");
  bell_rows_.scroll_with_wheel_and_page_keys(".", scrollbar.path());

  bell_frames.clear();
  refresh_bell_list();
}

// Rebuilds the list from the working schedule. Rows are built in the order of bells, so row i
// shows bell i, and the indices given to mark_rows rely on that. The new rows are all plain until
// mark_rows is next called.
void MainWindow::refresh_bell_list() {
  bell_rows_.clear();
  delete_row_commands();
  bell_frames.clear();
  row_speakers_.clear();
  // The old marks must be forgotten with the old rows. Were 2 and 3 kept here, a later
  // mark_rows(2, 3) would see no change and return, leaving the new rows plain.
  marked_current_ = marked_next_ = -1;
  bell_frames.reserve(bells.size());
  row_speakers_.reserve(bells.size());
  for (const BellPtr& bell : bells) build_bell_row(bell);
  std::vector<std::string> rows;
  rows.reserve(bell_frames.size());
  for (const tk::Widget& row : bell_frames) rows.push_back(row.path());
  bell_rows_.place(rows);
}

// Adds one entry each to bell_frames, row_commands_ and row_speakers_, so the same index finds a
// row's frame, command and button.
void MainWindow::build_bell_row(const BellPtr& bell) {
  tk::Widget row = make("frame", bell_list_frame,
                        {"-bg", palette::row, "-relief", "raised", "-bd", scale_.border(2)});
  bell_frames.push_back(row);

  make("frame", row, {"-width", px(5), "-bg", type_color(bell->type())})
      .pack({"-side", "left", "-fill", "y"});
  tk::Widget info = make("frame", row, {"-bg", palette::row});
  info.pack({"-side", "left", "-fill", "both", "-expand", 1, "-padx", px(15), "-pady", px(10)});
  make("label", info,
       {"-text", tk::elide(bell->name()), "-font", font("Helvetica", 12, "bold"), "-fg",
        palette::text, "-bg", palette::row, "-anchor", "w"})
      .pack({"-fill", "x", "-anchor", "w"});
  const std::string times = bell->time() + " - " + bell->end_time() + " • " + bell->audio_file();
  make("label", info,
       {"-text", tk::elide(times), "-font", font("Helvetica", 9), "-fg", "#cccccc", "-bg",
        palette::row, "-anchor", "w"})
      .pack({"-fill", "x", "-anchor", "w"});

  // The row's own record, so a later change to it is what the test plays.
  row_commands_.push_back(
      tk_.command([this, bell] { tk_.guarded("audio test", [&] { actions_.test_audio(bell); }); }));
  tk::Words speaker{"-text", "🔊", "-font", font("Helvetica", 14), "-bg", palette::small_button,
                    "-fg", palette::text, "-activebackground", palette::row, "-relief", "raised",
                    "-bd", scale_.border(2), "-cursor", "hand2", "-width", 3, "-takefocus",
                    tk::RowStack::takes_focus(), "-command", row_commands_.back()};
  const tk::Words ring = ui::focus_ring(scale_, palette::row);
  speaker.insert(speaker.end(), ring.begin(), ring.end());
  row_speakers_.push_back(make("button", row, speaker));
  row_speakers_.back().pack({"-side", "right", "-padx", px(5)});
}

// A speaker button whose command is deleted can no longer run it, so call this only when the rows
// are being replaced.
void MainWindow::delete_row_commands() {
  for (const std::string& name : row_commands_) tk_.delete_command(name);
  row_commands_.clear();
}

// The row must be a valid index into bell_frames, which is not checked here; bd is given unscaled.
// The labels and their frame keep their own background, so the colour shows around them.
void MainWindow::set_row_look(size_t row, const char* bg, const char* relief, int bd) {
  bell_frames[row].configure({"-bg", bg, "-relief", relief, "-bd", scale_.border(bd)});
  // The speaker button's focus ring, while it has not the focus, is the row's colour.
  if (row < row_speakers_.size()) row_speakers_[row].configure({"-highlightbackground", bg});
}

// Moves the highlights by repainting only what changes. With 2 current and 3 next, mark_rows(3, 4)
// makes row 2 plain, turns row 3 from next to current and marks row 4 as next.
void MainWindow::mark_rows(int cur, int nxt) {
  if (bell_frames.empty()) return;
  const int rows = static_cast<int>(bell_frames.size());
  // An index outside the list, such as -1, means no mark.
  const int want_current = (cur >= 0 && cur < rows) ? cur : -1;
  // A row that is both current and next shows as current only: mark_rows(0, 0) gives 0 and -1.
  const int want_next = (nxt >= 0 && nxt < rows && nxt != cur) ? nxt : -1;
  if (want_current == marked_current_ && want_next == marked_next_) return;
  // Every row not marked is already plain; only the rows that lose a mark change back.
  for (int old : {marked_current_, marked_next_}) {
    // A row that only changes from one mark to the other is skipped, as it is painted below.
    if (old >= 0 && old != want_current && old != want_next) {
      set_row_look(static_cast<size_t>(old), palette::row, "raised", 2);
    }
  }
  if (want_current >= 0) set_row_look(static_cast<size_t>(want_current), palette::danger, "sunken", 4);
  if (want_next >= 0) set_row_look(static_cast<size_t>(want_next), palette::next_row, "raised", 3);
  marked_current_ = want_current;
  marked_next_ = want_next;
}

// Repaints every row, not just the two recorded ones, and forgets the marks so that the next
// mark_rows paints them afresh.
void MainWindow::clear_marks() {
  for (size_t i = 0; i < bell_frames.size(); ++i) set_row_look(i, palette::row, "raised", 2);
  marked_current_ = marked_next_ = -1;
}

}  // namespace console
