#pragma once
// The read-only "Bell Log" window: the last days' events of the bell log, newest first,
// under a heading per day, a bell that was not heard ("Not played", "Missed") in the
// warning red, and the log's full path for whoever supports the PC. One Tk text widget
// holds the list: its window is as large as its view however long the log is (X11
// caps a window at 32,767 pixels), and it scrolls with the keyboard (Up, Down, Page Up,
// Page Down, Home, End) and the mouse wheel. Escape and ✗ Close close it.
//
// It owns no reading: it shows what it is given (show), so that whoever opens it reads
// the log off the loop's thread first (store::BellLogReader, or open_bell_log below).
#include <filesystem>
#include <memory>
#include <string>

#include "schedule/clock.hpp"
#include "store/bell_log.hpp"
#include "toolkit/interp.hpp"
#include "toolkit/scale.hpp"
#include "toolkit/widget.hpp"

namespace editor {

class BellLogWindow {
 public:
  // Builds the window under parent (a top-level window's path) at its size where the
  // screen has room, every size in pixels at the desktop's scale, showing that the log is
  // being read until show() is called.
  BellLogWindow(tk::Interp& tk, const std::string& parent, const std::filesystem::path& log_path,
                const std::filesystem::path& older_path, const tk::Scale& scale = tk::Scale());
  BellLogWindow(const BellLogWindow&) = delete;
  BellLogWindow& operator=(const BellLogWindow&) = delete;

  // Its size in 96-dpi pixels.
  inline static constexpr int kWidth = 900, kHeight = 650;
  inline static constexpr const char* kTitle = "Bell Log";

  bool exists() const { return window_.exists(); }
  // Replaces the list with the view: its read error first, then its days.
  void show(const store::LogView& view);
  // Brings it to the front with the keyboard in its list.
  void raise();
  void close();

  const tk::Widget& window() const { return window_; }
  const tk::Widget& list() const { return list_; }
  const tk::Widget& path_field() const { return path_field_; }
  const tk::Widget& close_button() const { return close_button_; }

 private:
  void set_text(const tk::Words& pieces);

  tk::Interp& tk_;
  tk::Scale scale_;
  tk::Widget window_, list_, path_field_, close_button_;
};

// Opens a Bell Log window and reads the log with reader for the days up to today; the
// window fills in when the read answers (if it is still open then).
std::shared_ptr<BellLogWindow> open_bell_log(tk::Interp& tk, const std::string& parent,
                                             store::BellLogReader& reader,
                                             const schedule::LocalTime& today,
                                             const tk::Scale& scale = tk::Scale());

}  // namespace editor
