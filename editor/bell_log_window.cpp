// The Bell Log window: a heading, the log's path, the list of the last days' events and
// its ✗ Close button, in the program's palette.
#include "editor/bell_log_window.hpp"

#include "ui/palette.hpp"
#include "toolkit/screen.hpp"

namespace editor {

namespace palette = ui::palette;

using tk::font;
using tk::Word;
using tk::Words;

namespace {

// The event lines' less prominent parts (the time), as the main window's next-bell line.
constexpr const char* kQuiet = "#aaaaaa";

// The columns' tab stops (time, event, bell, detail) from the list's left edge, and the
// room a bell's name has before the detail's column, in 96-dpi pixels.
constexpr int kEventAt = 90, kBellAt = 200, kDetailAt = 430;
constexpr int kBellRoom = kDetailAt - kBellAt - 12;
// No character of the list's font is wider than kBellRoom / this many: a shorter name
// fits without being measured.
constexpr std::size_t kAlwaysFits = 12;

// Scrolls the list by keys and the wheel: yview with these words.
struct Scroll {
  const char* sequence;
  Words view;
};

}  // namespace

BellLogWindow::BellLogWindow(tk::Interp& tk, const std::string& parent,
                             const std::filesystem::path& log_path,
                             const std::filesystem::path& older_path, const tk::Scale& scale)
    : tk_(tk), scale_(scale) {
  auto px = [&](int pixels) { return scale_.px(pixels); };
  // The keyboard focus's ring, as every button and field of the program shows it.
  auto ring = [&](const char* around) {
    return Words{"-highlightthickness", scale_.border(1), "-highlightcolor", palette::focus_ring,
                 "-highlightbackground", around};
  };
  auto with = [](Words options, const Words& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
  };
  window_ = tk::Widget::create(tk_, "toplevel", parent, {"-bg", palette::window});
  const std::string& path = window_.path();
  tk_.call({"wm", "title", path, kTitle});
  tk_.call({"wm", "geometry", path,
            tk::fit_within(tk::work_area(tk_, path), px(kWidth), px(kHeight)).geometry()});
  // The window may outlive this object: its bindings name the window, not this.
  const tk::Callback close_window = [window = window_] {
    if (window.exists()) window.destroy();
  };
  tk_.call({"wm", "protocol", path, "WM_DELETE_WINDOW", tk_.widget_command(path, close_window)});
  // Escape, wherever the focus is in the window, closes it as ✗ Close does.
  window_.bind("<Escape>", close_window);
  tk_.call({"grid", "rowconfigure", path, 2, "-weight", 1});
  tk_.call({"grid", "columnconfigure", path, 0, "-weight", 1});

  tk::Widget header = tk::Widget::create(tk_, "frame", path, {"-bg", palette::panel, "-height", px(70)});
  header.grid({"-row", 0, "-column", 0, "-sticky", "ew", "-padx", px(15), "-pady", px(15)});
  tk_.call({"pack", "propagate", header.path(), 0});
  // The fixed header leaves the heading its text's height: the label's own border and
  // padding are left out, as the settings window's heading does.
  tk::Widget::create(tk_, "label", header.path(),
                     {"-text", "📜 Bell Log", "-font", font("Helvetica", 20, "bold"), "-bg",
                      palette::panel, "-fg", palette::headline, "-bd", 0, "-pady", 0})
      .pack({"-pady", px(20)});

  // The path in a read-only field, so that it can be selected and copied whole.
  tk::Widget path_bar =
      tk::Widget::create(tk_, "frame", path,
                         {"-bg", palette::panel, "-relief", "raised", "-bd", scale_.border(2)});
  path_bar.grid({"-row", 1, "-column", 0, "-sticky", "ew", "-padx", px(15), "-pady", px(5)});
  tk::Widget::create(tk_, "label", path_bar.path(),
                     {"-text", "Kept in:", "-font", font("Helvetica", 11, "bold"), "-bg",
                      palette::panel, "-fg", palette::text})
      .pack({"-side", "left", "-padx", scale_.pad(15, 5), "-pady", px(10)});
  path_field_ = tk::Widget::create(
      tk_, "entry", path_bar.path(),
      with({"-font", font("Helvetica", 11), "-bg", palette::card, "-fg", palette::text,
            "-readonlybackground", palette::card, "-relief", "flat"},
           ring(palette::panel)));
  path_field_.call("insert", {0, log_path.string()});
  path_field_.configure({"-state", "readonly"});
  tk::Widget older = tk::Widget::create(
      tk_, "label", path_bar.path(),
      {"-text", "older lines: " + older_path.filename().string(), "-font",
       font("Helvetica", 10, "italic"), "-bg", palette::panel, "-fg", kQuiet});
  older.pack({"-side", "right", "-padx", px(15)});
  path_field_.pack({"-side", "left", "-fill", "x", "-expand", 1, "-padx", px(5), "-pady", px(10)});

  tk::Widget container =
      tk::Widget::create(tk_, "frame", path,
                         {"-bg", palette::panel, "-relief", "sunken", "-bd", scale_.border(2)});
  container.grid({"-row", 2, "-column", 0, "-sticky", "nsew", "-padx", px(15), "-pady", px(10)});
  tk_.call({"grid", "rowconfigure", container.path(), 0, "-weight", 1});
  tk_.call({"grid", "columnconfigure", container.path(), 0, "-weight", 1});
  list_ = tk::Widget::create(
      tk_, "text", container.path(),
      with({"-bg", palette::card, "-fg", palette::text, "-font", font("Helvetica", 11), "-wrap",
            "word", "-relief", "flat", "-bd", 0, "-padx", px(14), "-pady", px(10), "-cursor",
            "arrow", "-takefocus", 1, "-spacing1", px(2), "-spacing3", px(2),
            // Columns: time, event, bell, detail.
            "-tabs", Word::list({px(kEventAt), "left", px(kBellAt), "left", px(kDetailAt), "left"})},
           ring(palette::panel)));
  list_.grid({"-row", 0, "-column", 0, "-sticky", "nsew"});
  tk::Widget scrollbar = tk::Widget::create(
      tk_, "ttk::scrollbar", container.path(),
      {"-orient", "vertical", "-command", Word::list({list_.path(), "yview"})});
  scrollbar.grid({"-row", 0, "-column", 1, "-sticky", "ns"});
  list_.configure({"-yscrollcommand", Word::list({scrollbar.path(), "set"})});
  list_.call("tag", {"configure", "day", "-font", font("Helvetica", 13, "bold"), "-foreground",
                     palette::headline, "-spacing1", px(14), "-spacing3", px(6)});
  // A long name wraps within its own column.
  list_.call("tag", {"configure", "entry", "-lmargin1", px(8), "-lmargin2", px(kBellAt)});
  list_.call("tag", {"configure", "time", "-foreground", kQuiet});
  list_.call("tag", {"configure", "event", "-font", font("Helvetica", 11, "bold")});
  list_.call("tag", {"configure", "warn", "-foreground", palette::danger});
  list_.call("tag", {"configure", "note", "-foreground", kQuiet, "-font",
                     font("Helvetica", 11, "italic"), "-spacing1", px(10)});
  list_.call("tag", {"configure", "error", "-foreground", palette::danger, "-font",
                     font("Helvetica", 11, "bold"), "-spacing3", px(8)});
  // Its own keys only, not the Text class's: nothing edits it, and the keys scroll the
  // view at once rather than move an insertion point that the view follows. Tab still
  // moves on (the "all" tag), and Escape reaches the window's binding.
  tk_.call({"bindtags", list_.path(), Word::list({list_.path(), path, "all"})});
  const Scroll scrolls[] = {
      {"<Up>", {"scroll", -1, "units"}},       {"<Down>", {"scroll", 1, "units"}},
      {"<Prior>", {"scroll", -1, "pages"}},    {"<Next>", {"scroll", 1, "pages"}},
      {"<Home>", {"moveto", 0}},               {"<End>", {"moveto", 1}},
      {"<Control-Home>", {"moveto", 0}},       {"<Control-End>", {"moveto", 1}},
      {"<Button-4>", {"scroll", -3, "units"}}, {"<Button-5>", {"scroll", 3, "units"}},
  };
  for (const Scroll& s : scrolls) {
    const tk::Widget list = list_;
    const Words view = s.view;
    list_.bind(s.sequence, [list, view] { list.call("yview", view); });
  }
  // A wheel that sends MouseWheel events (deltas of 120 a notch).
  const std::string wheel = tk_.command(tk::ArgsCallback([list = list_](const std::vector<std::string>& args) {
    if (args.empty()) return;
    const int delta = std::stoi(args[0]);
    list.call("yview", {"scroll", delta > 0 ? -3 : 3, "units"});
  }));
  tk_.tie_to_widget(wheel, list_.path());
  tk_.call({"bind", list_.path(), "<MouseWheel>", wheel + " %D"});
  // A click puts the keyboard in the list, so that its keys scroll it.
  list_.bind("<Button-1>", [list = list_, &tk] { tk.call({"focus", list.path()}); });

  tk::Widget bar = tk::Widget::create(tk_, "frame", path, {"-bg", palette::window, "-height", px(70)});
  bar.grid({"-row", 3, "-column", 0, "-sticky", "ew", "-padx", px(15), "-pady", px(15)});
  tk_.call({"pack", "propagate", bar.path(), 0});
  close_button_ = tk::Widget::create(
      tk_, "button", bar.path(),
      with({"-text", "✗ Close", "-bg", palette::danger, "-font", font("Helvetica", 12, "bold"),
            "-fg", palette::text, "-cursor", "hand2", "-width", 15, "-height", 2},
           ring(palette::window)));
  close_button_.on("-command", close_window);
  close_button_.pack({"-side", "left", "-padx", px(5)});

  set_text({"Reading the bell log…", "note"});
  tk_.call({"focus", list_.path()});
}

void BellLogWindow::set_text(const Words& pieces) {
  list_.configure({"-state", "normal"});
  list_.call("delete", {"1.0", "end"});
  if (!pieces.empty()) {
    Words words{"end"};
    words.insert(words.end(), pieces.begin(), pieces.end());
    list_.call("insert", words);
  }
  list_.configure({"-state", "disabled"});
  list_.call("yview", {"moveto", 0});
}

void BellLogWindow::show(const store::LogView& view) {
  if (!exists()) return;
  // One insert of every piece with its tags: one call however many events.
  Words pieces;
  auto add = [&pieces](const std::string& text, const Word& tags) {
    pieces.emplace_back(text);
    pieces.push_back(tags);
  };
  const Word entry_tags = Word::list({"entry"});
  const Word time_tags = Word::list({"entry", "time"});
  const Word event_tags = Word::list({"entry", "event"});
  const Word warn_tags = Word::list({"entry", "warn"});
  const Word warn_event_tags = Word::list({"entry", "event", "warn"});
  const Word list_font = list_.cget("-font");
  if (!view.error.empty()) add("The bell log could not be read: " + view.error + "\n", "error");
  if (view.days.empty() && view.error.empty()) {
    add("Nothing has been logged in the last " + std::to_string(store::kLogViewDays) + " days.\n",
        "note");
  }
  for (const store::LogDay& day : view.days) {
    add(day.heading + "\n", "day");
    for (const store::LogEntry& e : day.entries) {
      const bool warn = e.warns();
      add(e.time + "\t", warn ? warn_tags : time_tags);
      add(e.event + "\t", warn ? warn_event_tags : event_tags);
      // A name too wide for its column puts the detail on a line of its own, in its column,
      // rather than after the name's last wrapped words.
      const bool wide = e.name.size() > kAlwaysFits &&
                        std::stoi(tk_.call({"font", "measure", list_font, "-displayof", list_.path(),
                                            e.name})) > scale_.px(kBellRoom);
      add(e.name + (wide ? "\n\t\t\t" : "\t") + e.detail + "\n", warn ? warn_tags : entry_tags);
    }
  }
  if (view.left_out > 0) {
    add(std::to_string(view.left_out) + (view.left_out == 1 ? " older event" : " older events") +
            " of these days " + (view.left_out == 1 ? "is" : "are") +
            " not shown here; the file holds them.\n",
        "note");
  }
  set_text(pieces);
}

void BellLogWindow::raise() {
  if (!exists()) return;
  tk_.call({"wm", "deiconify", window_.path()});
  tk_.call({"raise", window_.path()});
  tk_.call({"focus", "-force", list_.path()});
}

void BellLogWindow::close() {
  if (exists()) window_.destroy();
}

std::shared_ptr<BellLogWindow> open_bell_log(tk::Interp& tk, const std::string& parent,
                                             store::BellLogReader& reader,
                                             const schedule::LocalTime& today,
                                             const tk::Scale& scale) {
  auto window = std::make_shared<BellLogWindow>(tk, parent, reader.path(), reader.older_path(), scale);
  std::weak_ptr<BellLogWindow> weak = window;
  reader.read(today, [weak](const store::LogView& view) {
    if (const std::shared_ptr<BellLogWindow> w = weak.lock()) w->show(view);
  });
  return window;
}

}  // namespace editor
