// The settings window: the school name, the editor list and its button bar.
#include "editor/settings_window.hpp"

#include "toolkit/text.hpp"
#include "toolkit/window_place.hpp"
#include "ui/focus_ring.hpp"
#include "ui/palette.hpp"
#include "ui/save_error.hpp"

namespace editor {

using tk::font;
using tk::make;
using tk::Word;
namespace palette = ui::palette;

// Keeps the span from the first to the last character that is not white space. For "  Hill \n"
// first is 2 and last is 5, so substr(2, 4) gives "Hill". Empty or all-blank text gives an empty
// string, which the callers refuse as a name.
std::string trimmed(const std::string& text) {
  const char* space = " \t\n\r\f\v";
  size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

std::string SettingsWindow::Shown::typed_school_name() const { return trimmed(name_entry.call("get")); }

bool SettingsWindow::Shown::has_untaken_text(const std::string& school_name) const {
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

SettingsWindow::SettingsWindow(Parts p)
    : tk_(p.tk),
      dialogs_(p.dialogs),
      notices_(p.notices),
      chosen_sound_(p.chosen_sound),
      sound_folders_(p.sound_folders),
      store_(p.store),
      root(p.root),
      scale_(p.scale),
      bells(p.bells),
      school_name(p.school_name),
      running_(p.running),
      show_school_name_(std::move(p.show_school_name)),
      show_schedule_(std::move(p.show_schedule)),
      show_bell_log_(std::move(p.show_bell_log)) {}

SettingsWindow::~SettingsWindow() {
  try {
    if (tk_.main_window_exists() && settings_window_open()) settings_window_->window.destroy();
  } catch (const tk::TclError&) {
  }
  settings_window_.reset();
}

bool SettingsWindow::settings_window_open() const { return settings_window_ && settings_window_->exists(); }

void SettingsWindow::raise_settings_window() {
  const std::string& path = settings_window_->window.path();
  tk_.call({"wm", "deiconify", path});
  tk_.call({"raise", path});
  // The field last used in it, or the window itself.
  tk_.call({"focus", "-force", tk_.call({"focus", "-lastfor", path})});
}

void SettingsWindow::show_settings_window() {
  if (settings_window_open()) {
    raise_settings_window();
    return;
  }
  tk::Widget window = make("toplevel", root, {"-bg", palette::window});
  auto settings = std::make_shared<Shown>(window);
  settings_window_ = settings;
  // Dropped with its own window only: a newer window's object stays.
  tk_.when_destroyed(window.path(), [this, settings] {
    if (settings_window_ == settings) settings_window_.reset();
  });
  tk_.call({"wm", "protocol", window.path(), "WM_DELETE_WINDOW",
            tk_.widget_command(window.path(), [this] {
              tk_.guarded("Close", [this] { close_settings_window(); });
            })});
  // Escape, wherever the focus is in the window, closes it as ✗ Close does.
  window.bind("<Escape>", [this] { tk_.guarded("Close", [this] { close_settings_window(); }); });
  tk_.call({"wm", "title", window.path(), "Settings"});
  tk::place_window(tk_, window.path(), px(1100), px(700));
  tk_.call({"grid", "rowconfigure", window.path(), 2, "-weight", 1});
  tk_.call({"grid", "columnconfigure", window.path(), 0, "-weight", 1});

  tk::Widget header = make("frame", window, {"-bg", palette::panel, "-height", px(70)});
  header.grid({"-row", 0, "-column", 0, "-sticky", "ew", "-padx", px(15), "-pady", px(15)});
  tk_.call({"pack", "propagate", header.path(), 0});
  // The fixed header leaves the heading its text's height and no more (at 100 %, 30 of
  // 70 pixels): the label's own border and padding, which draw nothing, are left out.
  make("label", header,
       {"-text", "⚙ Bell Schedule Settings", "-font", font("Helvetica", 20, "bold"), "-bg",
        palette::panel, "-fg", palette::headline, "-bd", 0, "-pady", 0})
      .pack({"-pady", px(20)});

  tk::Widget name_bar = make("frame", window, {"-bg", palette::panel, "-relief", "raised", "-bd",
                                               scale_.border(2)});
  name_bar.grid({"-row", 1, "-column", 0, "-sticky", "ew", "-padx", px(15), "-pady", px(10)});
  make("label", name_bar,
       {"-text", "School Name:", "-font", font("Helvetica", 12, "bold"), "-bg", palette::panel,
        "-fg", palette::text})
      .pack({"-side", "left", "-padx", px(15), "-pady", px(15)});
  tk::Words entry_options{"-font", font("Helvetica", 13), "-width", 40, "-bg", palette::card,
                          "-fg", palette::text, "-insertbackground", palette::text};
  const tk::Words ring = ui::focus_ring(scale_, palette::panel);
  entry_options.insert(entry_options.end(), ring.begin(), ring.end());
  school_name_entry = make("entry", name_bar, entry_options);
  school_name_entry.call("insert", {0, school_name});
  school_name_entry.pack({"-side", "left", "-padx", px(10), "-pady", px(15)});
  settings->name_entry = school_name_entry;
  tk::Words update_options{"-text", "Update Name", "-font", font("Helvetica", 11, "bold"), "-bg",
                           palette::info, "-fg", palette::text, "-cursor", "hand2"};
  update_options.insert(update_options.end(), ring.begin(), ring.end());
  tk::Widget update = make("button", name_bar, update_options);
  update.on("-command", [this] { tk_.guarded("Update Name", [this] { update_school_name(); }); });
  update.pack({"-side", "left", "-padx", px(10)});

  tk::Widget container =
      make("frame", window, {"-bg", palette::panel, "-relief", "sunken", "-bd", scale_.border(2)});
  container.grid({"-row", 2, "-column", 0, "-sticky", "nsew", "-padx", px(15), "-pady", px(10)});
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
  settings->row_stack = tk::RowStack(tk_, canvas, px(8), px(6));
  rebuild_bell_editors();
  // A field reached with Tab is scrolled into view.
  settings->row_stack.follow_traversal(window.path());
  settings->row_stack.scroll_with_wheel_and_page_keys(window.path(), scrollbar.path());

  tk::Widget bar = make("frame", window, {"-bg", palette::window, "-height", px(70)});
  bar.grid({"-row", 3, "-column", 0, "-sticky", "ew", "-padx", px(15), "-pady", px(15)});
  tk_.call({"pack", "propagate", bar.path(), 0});
  auto bar_button = [&](const char* text, const char* bg) {
    tk::Words options{"-text", text, "-bg", bg, "-font", font("Helvetica", 12, "bold"), "-fg",
                      palette::text, "-cursor", "hand2", "-width", 15, "-height", 2};
    const tk::Words bar_ring = ui::focus_ring(scale_, palette::window);
    options.insert(options.end(), bar_ring.begin(), bar_ring.end());
    tk::Widget b = make("button", bar, options);
    b.pack({"-side", "left", "-padx", px(5)});
    return b;
  };
  bar_button("➕ Add New Bell", palette::confirm)
      .on("-command", [this] { tk_.guarded("Add New Bell", [this] { add_bell_setting(); }); });
  bar_button("💾 Save All Changes", palette::info).on("-command", [this, window] {
    tk_.guarded("Save All Changes", [&] { save_and_close(window); });
  });
  bar_button("✗ Close", palette::danger).on("-command", [this] {
    tk_.guarded("Close", [this] { close_settings_window(); });
  });
  // At the bar's other end, apart from the buttons that change the schedule.
  tk::Widget log_button = bar_button("📜 Bell Log", palette::small_button);
  log_button.pack({"-side", "right", "-padx", px(5)});
  log_button.on("-command", [this] {
    tk_.guarded("Bell Log", [this] {
      if (show_bell_log_) show_bell_log_();
    });
  });
}

store::Written SettingsWindow::save_settings() {
  // With how the bells run now: a START or STOP that could not record it is mended by
  // the first save that can write the file.
  return store_.save(bells, school_name, running_);
}

void SettingsWindow::update_school_name() {
  std::string name = trimmed(school_name_entry.call("get"));
  if (name.empty()) {
    dialogs_.show_warning("Warning", "School name cannot be empty!");
    return;
  }
  school_name = name;
  show_school_name_();
  if (const std::optional<std::string> failure = save_settings().failure) {
    ui::show_save_error(dialogs_,
                        "The school name '" + tk::elide(school_name) +
                            "' is in use now, but it was not saved: it will be lost when Tolvane "
                            "next starts.",
                        *failure);
    return;
  }
  notices_.show_notification("School name updated!", palette::confirm);
}

void SettingsWindow::add_bell_setting() {
  bells.push_back(schedule::new_bell());
  rebuild_bell_editors();
  // The new row, last, comes into view with its name ready to be typed.
  if (settings_window_open() && !settings_window_->rows.empty()) {
    const tk::Widget& name = settings_window_->rows.back().name;
    settings_window_->row_stack.see(name.path());
    tk_.call({"focus", name.path()});
  }
  notices_.show_notification("New bell added! Configure it below.", palette::confirm);
}

bool SettingsWindow::take_typed_changes() {
  if (!settings_window_open()) return true;
  const std::shared_ptr<Shown> settings = settings_window_;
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
  for (const Shown::Row& row : settings->rows) {
    taken.push_back({row.bell, row.name.call("get"), row.start.call("get"), row.end.call("get"),
                     row.type.call("get")});
  }
  // A time that cannot be read, a bell that ends before it starts, and a second bell in
  // a minute would never ring or show: nothing is taken, and every such row is named.
  std::vector<TypedBell> typed;
  typed.reserve(bells.size());
  for (size_t i = 0; i < taken.size(); ++i) {
    typed.push_back({static_cast<int>(i + 1), taken[i].name, taken[i].start, taken[i].end});
  }
  // A bell the rows do not show (the schedule changed under the window) still rings.
  for (size_t i = 0; i < bells.size(); ++i) {
    bool shown = false;
    for (const Taken& t : taken) shown = shown || t.bell == bells[i];
    if (!shown) {
      typed.push_back({static_cast<int>(i + 1), bells[i]->name(), bells[i]->time(),
                       bells[i]->end_time(), false});
    }
  }
  const BellProblems problems = bell_problems(typed, true);
  if (!problems.empty()) {
    dialogs_.show_warning("Warning", bell_problems_text(problems, "Nothing has been saved."));
    return false;
  }
  school_name = name;
  show_school_name_();
  for (const Taken& t : taken) {
    t.bell->set_text(schedule::member::name, t.name);
    t.bell->set_text(schedule::member::time, stored_time(t.start));
    t.bell->set_text(schedule::member::end_time, stored_time(t.end));
    t.bell->set_text(schedule::member::type, t.type);
  }
  for (const Shown::Row& row : settings->rows) row.show_stored_times();
  return true;
}

bool SettingsWindow::save_and_close(const tk::Widget& window) {
  if (!take_typed_changes()) return false;
  const std::optional<std::string> failure = save_settings().failure;
  const bool saved = !failure;
  show_schedule_();
  if (failure) {
    ui::show_save_error(dialogs_,
                        "The changes are in use now, but they were not saved: they will be lost "
                        "when Tolvane next starts.",
                        *failure);
  }
  if (saved) notices_.show_notification("All changes saved successfully!", palette::info);
  if (window.exists()) window.destroy();
  return saved;
}

bool SettingsWindow::save_and_close_open_window() {
  return save_and_close(settings_window_open() ? settings_window_->window : tk::Widget());
}

bool SettingsWindow::has_unsaved_changes() const {
  if (settings_window_open() && settings_window_->has_untaken_text(school_name)) return true;
  return store_.differs_from_saved(bells, school_name);
}

std::optional<tk::Answer> SettingsWindow::ask_to_save_before_closing() {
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

void SettingsWindow::close_settings_window() {
  if (!settings_window_open()) return;
  const std::shared_ptr<Shown> settings = settings_window_;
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

}  // namespace editor
