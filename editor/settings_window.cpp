// The settings window: the school name, the editor list and its button bar.
#include "editor/settings_window.hpp"

#include "console/tolvane.hpp"
#include "toolkit/text.hpp"

namespace console {

using tk::font;
using tk::Word;

std::string trimmed(const std::string& text) {
  const char* space = " \t\n\r\f\v";
  size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

std::string SettingsWindow::typed_school_name() const { return trimmed(name_entry.call("get")); }

bool SettingsWindow::has_untaken_text(const std::string& school_name) const {
  // A name read from the file with spaces around it is shown so, and is not typed.
  const std::string typed = name_entry.call("get");
  if (typed != school_name && trimmed(typed) != school_name) return true;
  for (const Row& row : rows) {
    const schedule::Bell& bell = *row.bell;
    // A record without a type shows "period", as its Save would store it.
    const std::string shown_type =
        bell.has_text(schedule::member::type) ? bell.type() : std::string("period");
    if (row.name.call("get") != bell.name() || row.start.call("get") != bell.time() ||
        row.end.call("get") != bell.end_time() || row.type.call("get") != shown_type) {
      return true;
    }
  }
  return false;
}

bool Tolvane::settings_window_open() const { return settings_window_ && settings_window_->exists(); }

void Tolvane::raise_settings_window() {
  const std::string& path = settings_window_->window.path();
  tk_.call({"wm", "deiconify", path});
  tk_.call({"raise", path});
  // The field last used in it, or the window itself.
  tk_.call({"focus", "-force", tk_.call({"focus", "-lastfor", path})});
}

void Tolvane::destroy_settings_window() {
  if (settings_window_open()) settings_window_->window.destroy();
}

void Tolvane::show_settings_window() {
  if (settings_window_open()) {
    raise_settings_window();
    return;
  }
  tk::Widget window = make("toplevel", root, {"-bg", palette::window});
  auto settings = std::make_shared<SettingsWindow>(window);
  settings_window_ = settings;
  // Dropped with its own window only: a newer window's object stays.
  tk_.when_destroyed(window.path(), [this, settings] {
    if (settings_window_ == settings) settings_window_.reset();
  });
  tk_.call({"wm", "protocol", window.path(), "WM_DELETE_WINDOW",
            tk_.widget_command(window.path(), [this] {
              guarded("Close", [this] { close_settings_window(); });
            })});
  // Escape, wherever the focus is in the window, closes it as ✗ Close does.
  window.bind("<Escape>", [this] { guarded("Close", [this] { close_settings_window(); }); });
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
  settings->name_entry = school_name_entry;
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
  settings->canvas = canvas;
  settings->row_stack = tk::RowStack(tk_, canvas, 8, 6);
  rebuild_bell_editors();
  // A field reached with Tab is scrolled into view.
  settings->row_stack.follow_traversal(window.path());
  settings->row_stack.scroll_with_wheel_and_page_keys(window.path(), scrollbar.path());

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
  bar_button("✗ Close", palette::danger).on("-command", [this] {
    guarded("Close", [this] { close_settings_window(); });
  });
}

void Tolvane::update_school_name() {
  std::string name = trimmed(school_name_entry.call("get"));
  if (name.empty()) {
    dialogs_.show_warning("Warning", "School name cannot be empty!");
    return;
  }
  school_name = name;
  title_label.configure({"-text", "🔔 " + tk::elide(school_name)});
  if (const std::optional<std::string> failure = write_settings()) {
    show_save_error("The school name '" + tk::elide(school_name) +
                        "' is in use now, but it was not saved: it will be lost when Tolvane "
                        "next starts.",
                    *failure);
    return;
  }
  show_notification("School name updated!", palette::confirm);
}

void Tolvane::add_bell_setting() {
  bells.push_back(schedule::new_bell());
  rebuild_bell_editors();
  // The new row, last, comes into view with its name ready to be typed.
  if (settings_window_open() && !settings_window_->rows.empty()) {
    const tk::Widget& name = settings_window_->rows.back().name;
    settings_window_->row_stack.see(name.path());
    tk_.call({"focus", name.path()});
  }
  show_notification("New bell added! Configure it below.", palette::confirm);
}

bool Tolvane::take_typed_changes() {
  if (!settings_window_open()) return true;
  const std::shared_ptr<SettingsWindow> settings = settings_window_;
  const std::string name = settings->typed_school_name();
  if (name.empty()) {
    dialogs_.show_warning("Warning", "School name cannot be empty!");
    return false;
  }
  // Every field is read before any record changes.
  struct Taken {
    schedule::BellPtr bell;
    std::string name, start, end, type;
  };
  std::vector<Taken> taken;
  taken.reserve(settings->rows.size());
  for (const SettingsWindow::Row& row : settings->rows) {
    taken.push_back({row.bell, row.name.call("get"), row.start.call("get"), row.end.call("get"),
                     row.type.call("get")});
  }
  // A time that cannot be read would never ring: nothing is taken, the first such row is named.
  for (size_t i = 0; i < taken.size(); ++i) {
    const std::string problem = time_problem(taken[i].start, taken[i].end);
    if (problem.empty()) continue;
    std::string bell = "Bell #" + std::to_string(i + 1);
    if (!taken[i].name.empty()) bell += " (" + tk::elide(taken[i].name) + ")";
    dialogs_.show_warning("Warning", bell + ": " + problem + "\n" + kTimeForm +
                                         "\nNothing has been saved.");
    return false;
  }
  school_name = name;
  title_label.configure({"-text", "🔔 " + tk::elide(school_name)});
  for (const Taken& t : taken) {
    t.bell->set_text(schedule::member::name, t.name);
    t.bell->set_text(schedule::member::time, stored_time(t.start));
    t.bell->set_text(schedule::member::end_time, stored_time(t.end));
    t.bell->set_text(schedule::member::type, t.type);
  }
  for (const SettingsWindow::Row& row : settings->rows) show_stored_times(row);
  return true;
}

bool Tolvane::save_and_close(const tk::Widget& window) {
  if (!take_typed_changes()) return false;
  const std::optional<std::string> failure = write_settings();
  const bool saved = !failure;
  refresh_bell_list();
  if (failure) {
    show_save_error("The changes are in use now, but they were not saved: they will be lost "
                    "when Tolvane next starts.",
                    *failure);
  }
  if (saved) show_notification("All changes saved successfully!", palette::info);
  if (window.exists()) window.destroy();
  return saved;
}

bool Tolvane::has_unsaved_changes() const {
  if (settings_window_open() && settings_window_->has_untaken_text(school_name)) return true;
  return schedule::serialize_settings(bells, school_name) != saved_form_;
}

std::optional<tk::Answer> Tolvane::ask_to_save_before_closing() {
  // One box at a time: over another, its answer would also close the box under it.
  if (dialogs_.open() > 0) return std::nullopt;
  bool pending = true;
  try {
    pending = has_unsaved_changes();
  } catch (const std::exception&) {
    // When it cannot be told, asking loses nothing.
  }
  if (!pending) return tk::Answer::no;
  const tk::Answer answer =
      dialogs_.ask_yes_no_cancel("Unsaved Changes", "Save the changes before closing?");
  // The program may have been ended (a signal) while the question was open.
  if (!tk_.main_window_exists()) return std::nullopt;
  return answer;
}

void Tolvane::close_settings_window() {
  if (!settings_window_open()) return;
  const std::shared_ptr<SettingsWindow> settings = settings_window_;
  std::optional<tk::Answer> answer = ask_to_save_before_closing();
  if (!answer || !settings->exists()) return;
  switch (*answer) {
    case tk::Answer::yes:
      save_and_close(settings->window);
      return;
    case tk::Answer::no:
      settings->window.destroy();
      return;
    case tk::Answer::cancel:
      return;
  }
}

void Tolvane::close_main_window() {
  if (running) {
    // One box at a time, as below; a misclick must not end the day's bells.
    if (dialogs_.open() > 0) return;
    const bool quit = dialogs_.ask_yes_no(
        "Quit Tolvane",
        "The bells are running. Once Tolvane quits, no bell will ring until it is started "
        "again.\n\nQuit Tolvane?",
        tk::Answer::no);  // a reflexive Return keeps them
    // The program may have been ended (a signal) while the question was open.
    if (!quit || !tk_.main_window_exists()) return;
  }
  std::optional<tk::Answer> answer = ask_to_save_before_closing();
  if (!answer) return;
  switch (*answer) {
    case tk::Answer::yes:
      // What could not be written stays in memory, and the program with it.
      if (!save_and_close(settings_window_open() ? settings_window_->window : tk::Widget())) return;
      break;
    case tk::Answer::no:
      break;
    case tk::Answer::cancel:
      return;
  }
  // Quit by its operator: the next start begins stopped.
  if (std::optional<std::string> why = record_ringing(false)) show_ringing_not_recorded(false, *why);
  if (tk_.main_window_exists()) root.destroy();
}

}  // namespace console
