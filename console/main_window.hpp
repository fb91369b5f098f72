#pragma once
// The main window and its widgets: the header, the console panel on the left (clock,
// status, run controls) and the schedule list on the right, with the rows it marks.
// It shows what it is told and hands each press to the action wired to it; it owns
// no other state.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/status_line.hpp"
#include "schedule/bell.hpp"
#include "schedule/clock.hpp"
#include "toolkit/interp.hpp"
#include "toolkit/row_stack.hpp"
#include "toolkit/scale.hpp"
#include "toolkit/widget.hpp"
#include "ui/palette.hpp"

namespace console {

namespace palette = ui::palette;

class MainWindow {
 public:
  // What the window's presses do.
  struct Actions {
    std::function<void()> start_system, stop_system, reset_system, open_settings;
    std::function<void(const schedule::BellPtr&)> test_audio;  // a row's 🔊
    std::function<void()> close;                               // the window's close button
  };

  // bells and school_name are the application's, shown as they are at each rebuild.
  // Sizes are written in 96-dpi pixels and drawn at scale.
  MainWindow(tk::Interp& tk, const schedule::Schedule& bells, const std::string& school_name,
             const tk::Scale& scale, Actions actions);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The window itself: its title, size, colour and icon.
  void set_up();
  // The header, the console panel and the list, built once.
  void create_ui();
  // The list rebuilt from the schedule as it is now; no row marked.
  void refresh_bell_list();

  // What the run shows.
  void show_time(const schedule::LocalTime& now);
  void show_running(bool running);  // which run control is enabled
  void show_status(const StatusLine& line);
  void show_next(const schedule::Bell& bell);
  // The school name in the header, elided with "…" to what the header has room for.
  void show_school_name(const std::string& name);
  // Marks the rows at these indices as current and next (-1: none), changing only the
  // rows that gain or lose a mark.
  void mark_rows(int current, int next);
  // Every row back to its plain look.
  void clear_marks();

  tk::Widget root;
  tk::Widget title_label, clock_label, date_label, status_label, next_bell_label;
  tk::Widget start_btn, stop_btn, reset_btn, settings_btn;
  // The list's rows are children of its canvas, each placed as its own item
  // (tk::RowStack), so bell_list_frame is the canvas.
  tk::Widget bell_canvas, bell_list_frame;
  std::vector<tk::Widget> bell_frames;

 private:
  void create_left_panel(const tk::Widget& main_area);
  void create_right_panel(const tk::Widget& main_area);
  // Gives back vertical padding of the left panel, in the order listed, while the
  // panel is shorter than its contents ask, so that nothing in it is cut.
  void squeeze_left_panel(const tk::Widget& left);
  void set_window_icon();
  void build_bell_row(const schedule::BellPtr& bell);
  void set_row_look(size_t row, const char* bg, const char* relief, int bd);
  // The list's test buttons' commands, deleted with their rows at the next
  // rebuild: cheaper than a <Destroy> binding per row in a long list.
  void delete_row_commands();

  struct Padding {
    tk::Widget widget;
    int before, after, least;  // pack -pady as built, and the least it may become
  };

  int px(int pixels) const { return scale_.px(pixels); }

  tk::Interp& tk_;
  const tk::Scale scale_;
  const schedule::Schedule& bells;
  const std::string& school_name;
  Actions actions_;
  std::vector<Padding> left_paddings_;
  int left_squeeze_ = 0;  // pixels of padding given back now
  tk::RowStack bell_rows_;  // the list
  std::vector<std::string> row_commands_;
  std::vector<tk::Widget> row_speakers_;  // each row's speaker button, as bell_frames
  std::string close_command_;
  // Rows marked now, so a cycle touches only what moved.
  int marked_current_ = -1;
  int marked_next_ = -1;
  // False once the window's object is gone, for toolkit callbacks that may outlive it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace console
