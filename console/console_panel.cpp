// The main window's header and its left-hand console: clock, status and run controls.
#include <algorithm>
#include <memory>

#include "console/main_window.hpp"
#include "platform/executable_dir.hpp"
#include "toolkit/fit_text.hpp"
#include "toolkit/window_icon.hpp"
#include "ui/focus_ring.hpp"
#include "toolkit/text.hpp"
#include "toolkit/window_place.hpp"

namespace console {

using tk::font;
using tk::make;
using tk::Word;

// Builds the main window's header and left-hand panel, and rewrites their labels and buttons as
// the program's state changes. create_ui makes the widgets that the show_ methods write to, so it
// has to run before them. Button presses and the window's close request go out through the actions
// handed in, each run under tk_.guarded. On a short screen the left panel gives up padding: a size
// change queues one idle call, which measures the panel and repacks its widgets. That call can
// come after this object is gone, so it checks the alive_ flag the destructor lowers.
MainWindow::MainWindow(tk::Interp& tk, const schedule::Schedule& bells,
                       const std::string& school_name, const tk::Scale& scale, Actions actions)
    : root(tk, "."),
      tk_(tk),
      scale_(scale),
      bells(bells),
      school_name(school_name),
      actions_(std::move(actions)) {}

// The flag goes down before any teardown: the layout callbacks hold their own copy of its pointer,
// so they can still read it later and return without touching this object.
MainWindow::~MainWindow() {
  *alive_ = false;
  delete_row_commands();
  // Nothing left in the toolkit may call back into this object.
  try {
    // close_command_ is empty when create_ui never got as far as making it, and a destroyed main
    // window has no handler to clear. The error is swallowed because an exception leaving a
    // destructor would end the program.
    if (tk_.main_window_exists() && !close_command_.empty()) {
      tk_.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", ""});
    }
  } catch (const tk::TclError&) {
  }
  // Deleted only after the handler is cleared, so that WM_DELETE_WINDOW never names a command that
  // is gone.
  if (!close_command_.empty()) tk_.delete_command(close_command_);
}

void MainWindow::set_up() {
  tk_.call({"wm", "title", ".", "Tolvane"});
  tk::place_window(tk_, root.path(), px(1400), px(800));
  root.configure({"-bg", palette::window});
  set_window_icon();
}

void MainWindow::set_window_icon() {
  // The icon is optional: no file, no ICO support or a broken file all leave the default.
  // Desktops show it at 48 pixels of a 96-dpi screen. Looked for where Tolvane starts, then
  // beside the executable, where the install puts it, as a sound named without a folder is.
  for (const std::string& path :
       {std::string("bell.ico"), (platform::executable_dir() / "bell.ico").string()}) {
    // The first path that loads ends the search; an error only moves on to the next one.
    try {
      tk::set_default_icon(tk_, path, px(48));
      return;
    } catch (const tk::TclError&) {
    }
  }
}

void MainWindow::create_ui() {
  tk_.call({"grid", "columnconfigure", ".", 0, "-weight", 1});
  // Only row 1, the main area, has weight, so it takes all the height gained or lost when the
  // window is resized.
  tk_.call({"grid", "rowconfigure", ".", 0, "-weight", 0});
  tk_.call({"grid", "rowconfigure", ".", 1, "-weight", 1});
  tk_.call({"grid", "rowconfigure", ".", 2, "-weight", 0});

  tk::Widget header = make("frame", root, {"-bg", palette::panel, "-height", px(80)});
  header.grid({"-row", 0, "-column", 0, "-sticky", "ew", "-padx", px(10), "-pady", px(10)});
  // Without this the header would shrink or grow to fit its label, and its 80-pixel height would
  // be ignored. It also keeps a long name from widening the very header it is measured against.
  tk_.call({"pack", "propagate", header.path(), 0});
  title_label = make("label", header,
                     {"-text", "🔔 " + tk::elide(school_name), "-font",
                      font("Helvetica", 28, "bold"), "-bg", palette::panel, "-fg",
                      palette::headline});
  title_label.pack({"-expand", 1});
  // A long name is elided to the header's width, whatever the window's size.
  header.bind("<Configure>", [this] {
    tk_.guarded("layout", [this] { show_school_name(school_name); });
  });

  tk::Widget main_area = make("frame", root, {"-bg", palette::window});
  main_area.grid({"-row", 1, "-column", 0, "-sticky", "nsew", "-padx", px(10), "-pady", px(5)});
  tk_.call({"grid", "rowconfigure", main_area.path(), 0, "-weight", 1});
  // No weight here and all of it on column 1: the left panel keeps its own width, at least the
  // minimum, and the right one takes the rest.
  tk_.call({"grid", "columnconfigure", main_area.path(), 0, "-weight", 0, "-minsize", px(380)});
  tk_.call({"grid", "columnconfigure", main_area.path(), 1, "-weight", 1});

  create_left_panel(main_area);
  create_right_panel(main_area);
  // The name is kept so that the destructor can delete the command.
  close_command_ = tk_.command([this] { tk_.guarded("close", actions_.close); });
  tk_.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", close_command_});
}

void MainWindow::show_time(const schedule::LocalTime& now) {
  clock_label.configure({"-text", now.hh_mm_ss()});
  date_label.configure({"-text", now.long_date()});
}

// Exactly one of the two buttons can be pressed at a time.
void MainWindow::show_running(bool running) {
  start_btn.configure({"-state", running ? "disabled" : "normal"});
  stop_btn.configure({"-state", running ? "normal" : "disabled"});
}

void MainWindow::show_status(const StatusLine& line) {
  status_label.configure({"-text", line.text, "-fg", line.colour});
}

void MainWindow::show_next(const schedule::Bell& bell) {
  next_bell_label.configure(
      {"-text", "Next: " + tk::elide(bell.name()) + " at " + tk::elide(bell.time())});
}

// Measures the header and not the label, whose own width follows its text. The name is not stored
// here: the next resize of the header draws the school_name member again.
void MainWindow::show_school_name(const std::string& name) {
  const std::string header = tk_.call({"winfo", "parent", title_label.path()});
  const int width = std::stoi(tk_.call({"winfo", "width", header}));
  const int height = std::stoi(tk_.call({"winfo", "height", header}));
  // Until the header is laid out, the name as any label shows it.
  if (width <= 1) {
    title_label.configure({"-text", "🔔 " + tk::elide(name)});
    return;
  }
  tk::show_elided_to_fit(title_label, "🔔 ", name, width, height);
}

void MainWindow::create_left_panel(const tk::Widget& main_area) {
  tk::Widget left = make("frame", main_area, {"-bg", palette::panel});
  left.grid({"-row", 0, "-column", 0, "-sticky", "nsew", "-padx", scale_.pad(0, 10)});
  left_paddings_.clear();

  tk::Widget clock_card =
      make("frame", left, {"-bg", palette::card, "-relief", "raised", "-bd", scale_.border(2)});
  clock_card.pack({"-fill", "x", "-padx", px(15), "-pady", px(15)});
  clock_label = make("label", clock_card,
                     {"-text", "00:00:00", "-font", font("Courier", 42, "bold"), "-bg", palette::card,
                      "-fg", palette::running});
  clock_label.pack({"-pady", px(15)});
  date_label = make("label", clock_card,
                    {"-text", "", "-font", font("Helvetica", 12), "-bg", palette::card, "-fg",
                     palette::text});
  date_label.pack({"-pady", scale_.pad(0, 15)});

  tk::Widget status_card =
      make("frame", left, {"-bg", palette::card, "-relief", "raised", "-bd", scale_.border(2)});
  status_card.pack({"-fill", "x", "-padx", px(15), "-pady", px(10)});
  make("label", status_card,
       {"-text", "Current Status", "-font", font("Helvetica", 14, "bold"), "-bg", palette::card,
        "-fg", palette::text})
      .pack({"-pady", px(10)});
  // A long status wraps and makes its card taller. That takes height from the controls frame
  // below, whose size change then sets off the squeeze.
  status_label = make("label", status_card,
                      {"-text", "System Stopped", "-font", font("Helvetica", 11), "-bg",
                       palette::card, "-fg", palette::danger, "-wraplength", px(300)});
  status_label.pack({"-pady", px(10)});
  next_bell_label = make("label", status_card,
                         {"-text", "Next: --", "-font", font("Helvetica", 10), "-bg", palette::card,
                          "-fg", "#aaaaaa", "-wraplength", px(300)});
  next_bell_label.pack({"-pady", scale_.pad(0, 15)});

  tk::Widget controls = make("frame", left, {"-bg", palette::panel});
  controls.pack({"-fill", "both", "-expand", 1, "-padx", px(15), "-pady", px(15)});
  auto run_button = [&](const char* text, int size, const char* bg, const char* active) {
    // A text button's -height counts lines, not pixels, so it is not scaled.
    tk::Words options{"-text", text, "-font", font("Helvetica", size, "bold"), "-bg", bg, "-fg",
                      palette::text, "-activebackground", active, "-relief", "raised", "-bd",
                      scale_.border(3), "-cursor", "hand2", "-height", 2};
    const tk::Words ring = ui::focus_ring(scale_, palette::panel);
    options.insert(options.end(), ring.begin(), ring.end());
    return make("button", controls, options);
  };
  start_btn = run_button("▶ START", 13, palette::confirm, "#00b377");
  start_btn.on("-command", [this] { tk_.guarded("START", actions_.start_system); });
  start_btn.pack({"-fill", "x", "-pady", px(8)});
  stop_btn = run_button("⏸ STOP", 13, palette::danger, "#ff5252");
  // Matches the "System Stopped" text the panel starts with; show_running switches it later.
  stop_btn.configure({"-state", "disabled"});
  stop_btn.on("-command", [this] { tk_.guarded("STOP", actions_.stop_system); });
  stop_btn.pack({"-fill", "x", "-pady", px(8)});
  reset_btn = run_button("🔄 RESET", 11, "#ffa500", "#ff8c00");
  reset_btn.on("-command", [this] { tk_.guarded("RESET", actions_.reset_system); });
  reset_btn.pack({"-fill", "x", "-pady", px(8)});
  tk::Widget credit = make("label", controls,
                           {"-text", "Tolvane school bell controller", "-font",
                            font("Helvetica", 10, "italic"), "-bg", palette::panel, "-fg", "white",
                            "-justify", "center"});
  // Packed last, from the bottom: the buttons get their space first, and the credit is what loses
  // out if the height runs short.
  credit.pack({"-side", "bottom", "-pady", px(37)});

  // On a short screen the padding goes first, the credit's before the buttons'
  // and the cards', so every control and text stays whole.
  left_paddings_ = {{credit, px(37), px(37), px(2)},        {start_btn, px(8), px(8), px(3)},
                    {stop_btn, px(8), px(8), px(3)},         {reset_btn, px(8), px(8), px(3)},
                    {controls, px(15), px(15), px(5)},       {status_card, px(10), px(10), px(4)},
                    {clock_card, px(15), px(15), px(5)},     {clock_label, px(15), px(15), px(5)}};
  // Nothing is taken yet. The full paddings in the table above must equal those given to pack
  // earlier, because the squeeze works from the table and never reads the widgets' present
  // padding.
  left_squeeze_ = 0;
  // The controls take what the cards leave, so their size changes whenever the
  // panel's does or a card's text grows; measure once the layout has settled.
  auto pending = std::make_shared<bool>(false);
  // The pending mark is cleared before the squeeze, so a size change the squeeze itself causes can
  // queue another pass.
  const std::string squeeze = tk_.widget_command(left.path(), [this, left, pending, alive = alive_] {
    *pending = false;
    if (!*alive) return;  // an idle call that outlived the application
    tk_.guarded("layout", [&] { squeeze_left_panel(left); });
  });
  // One layout change can bring several of these events; the shared mark lets only the first queue
  // a call.
  controls.bind("<Configure>", [this, pending, squeeze, alive = alive_] {
    if (*pending || !*alive) return;
    *pending = true;
    tk_.guarded("layout", [&] { tk_.call({"after", "idle", squeeze}); });
  });
}

void MainWindow::squeeze_left_panel(const tk::Widget& left) {
  // The idle call may come after the panel was destroyed, when asking for its height would raise
  // an error.
  if (!left.exists()) return;
  tk_.call({"update", "idletasks"});  // requests of every level up to the panel
  const int height = std::stoi(tk_.call({"winfo", "height", left.path()}));
  // The requested height already lacks what earlier passes took, so that is added back. With 700
  // requested, 20 taken and 690 available, the natural height is 720 and 30 must go. When the
  // panel grows, the same sum gives the padding back.
  const int natural = std::stoi(tk_.call({"winfo", "reqheight", left.path()})) + left_squeeze_;
  if (height <= 1) return;  // not laid out yet
  int wanted = std::max(0, natural - height);
  // Repacking can itself change sizes and bring another pass; this ends the round once the padding
  // fits.
  if (wanted == left_squeeze_) return;
  left_squeeze_ = 0;
  // Entries give way in table order. Those with nothing to give up are repacked too, which
  // restores any padding they lost earlier.
  for (const Padding& p : left_paddings_) {
    // With unscaled pixels the credit can give 35 above and 35 below. If 75 are wanted, it gives
    // 70 and START the other 5.
    const int room = (p.before - p.least) + (p.after - p.least);
    const int take = std::min(wanted - left_squeeze_, room);
    // An odd pixel comes off below: START's 5 split into 3 below and 2 above, leaving 6 above and
    // 5 below. Neither side falls under the least as long as an entry's padding above is no
    // smaller than that below.
    const int from_after = std::min(p.after - p.least, take - take / 2);
    const int from_before = take - from_after;
    tk_.call({"pack", "configure", p.widget.path(), "-pady",
              tk::pad(p.before - from_before, p.after - from_after)});
    left_squeeze_ += take;
  }
}

}  // namespace console
