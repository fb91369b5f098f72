// The settings window: the school name, the editor list and its button bar.
#include "console/tolvane.hpp"
#include "toolkit/text.hpp"

namespace console {

using tk::font;
using tk::Word;

namespace {

std::string trimmed(const std::string& text) {
  const char* space = " \t\n\r\f\v";
  size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

}  // namespace

void Tolvane::show_settings_window() {
  tk::Widget window = make("toplevel", root, {"-bg", palette::window});
  tk_.call({"wm", "title", window.path(), "Settings"});
  fit_on_screen(window, 1100, 700);
  tk_.call({"grid", "rowconfigure", window.path(), 2, "-weight", 1});
  tk_.call({"grid", "columnconfigure", window.path(), 0, "-weight", 1});

  tk::Widget header = make("frame", window, {"-bg", palette::panel, "-height", 70});
  header.grid({"-row", 0, "-column", 0, "-sticky", "ew", "-padx", 15, "-pady", 15});
  tk_.call({"pack", "propagate", header.path(), 0});
  make("label", header,
       {"-text", "⚙ Bell Schedule Settings", "-font", font("Helvetica", 20, "bold"), "-bg",
        palette::panel, "-fg", palette::headline})
      .pack({"-pady", 20});

  tk::Widget name_bar = make("frame", window, {"-bg", palette::panel, "-relief", "raised", "-bd", 2});
  name_bar.grid({"-row", 1, "-column", 0, "-sticky", "ew", "-padx", 15, "-pady", 10});
  make("label", name_bar,
       {"-text", "School Name:", "-font", font("Helvetica", 12, "bold"), "-bg", palette::panel,
        "-fg", palette::text})
      .pack({"-side", "left", "-padx", 15, "-pady", 15});
  school_name_entry = make("entry", name_bar,
                           {"-font", font("Helvetica", 13), "-width", 40, "-bg", palette::card,
                            "-fg", palette::text, "-insertbackground", palette::text});
  school_name_entry.call("insert", {0, school_name});
  school_name_entry.pack({"-side", "left", "-padx", 10, "-pady", 15});
  tk::Widget update = make("button", name_bar,
                           {"-text", "Update Name", "-font", font("Helvetica", 11, "bold"), "-bg",
                            palette::info, "-fg", palette::text, "-cursor", "hand2"});
  update.on("-command", [this] { guarded("Update Name", [this] { update_school_name(); }); });
  update.pack({"-side", "left", "-padx", 10});

  tk::Widget container =
      make("frame", window, {"-bg", palette::panel, "-relief", "sunken", "-bd", 2});
  container.grid({"-row", 2, "-column", 0, "-sticky", "nsew", "-padx", 15, "-pady", 10});
  tk_.call({"grid", "rowconfigure", container.path(), 0, "-weight", 1});
  tk_.call({"grid", "columnconfigure", container.path(), 0, "-weight", 1});
  tk::Widget canvas = make("canvas", container, {"-bg", palette::panel, "-highlightthickness", 0});
  canvas.grid({"-row", 0, "-column", 0, "-sticky", "nsew"});
  tk::Widget scrollbar = make("ttk::scrollbar", container,
                              {"-orient", "vertical", "-command", Word::list({canvas.path(), "yview"})});
  scrollbar.grid({"-row", 0, "-column", 1, "-sticky", "ns"});
  canvas.configure({"-yscrollcommand", Word::list({scrollbar.path(), "set"})});
  bell_settings_frame = canvas;
  editor_rows_ = tk::RowStack(tk_, canvas, 8, 6);
  rebuild_bell_editors();

  tk::Widget bar = make("frame", window, {"-bg", palette::window, "-height", 70});
  bar.grid({"-row", 3, "-column", 0, "-sticky", "ew", "-padx", 15, "-pady", 15});
  tk_.call({"pack", "propagate", bar.path(), 0});
  auto bar_button = [&](const char* text, const char* bg) {
    tk::Widget b = make("button", bar,
                        {"-text", text, "-bg", bg, "-font", font("Helvetica", 12, "bold"), "-fg",
                         palette::text, "-cursor", "hand2", "-width", 15, "-height", 2});
    b.pack({"-side", "left", "-padx", 5});
    return b;
  };
  bar_button("➕ Add New Bell", palette::confirm)
      .on("-command", [this] { guarded("Add New Bell", [this] { add_bell_setting(); }); });
  bar_button("💾 Save All Changes", palette::info).on("-command", [this, window] {
    guarded("Save All Changes", [&] { save_and_close(window); });
  });
  bar_button("✗ Close", palette::danger).on("-command", [window] { window.destroy(); });
}

void Tolvane::update_school_name() {
  std::string name = trimmed(school_name_entry.call("get"));
  if (name.empty()) {
    dialogs_.show_warning("Warning", "School name cannot be empty!");
    return;
  }
  school_name = name;
  title_label.configure({"-text", "🔔 " + tk::elide(school_name)});
  save_settings();
  show_notification("School name updated!", palette::confirm);
}

void Tolvane::add_bell_setting() {
  bells.push_back(schedule::new_bell());
  rebuild_bell_editors();
  show_notification("New bell added! Configure it below.", palette::confirm);
}

void Tolvane::save_and_close(const tk::Widget& window) {
  bool saved = save_settings();
  refresh_bell_list();
  if (saved) show_notification("All changes saved successfully!", palette::info);
  if (window.exists()) window.destroy();
}

}  // namespace console
