// The main window's header and its left-hand console: clock, status and run controls.
#include "console/tolvane.hpp"
#include "toolkit/text.hpp"

namespace console {

using tk::font;
using tk::Word;

void Tolvane::create_ui() {
  tk_.call({"grid", "columnconfigure", ".", 0, "-weight", 1});
  tk_.call({"grid", "rowconfigure", ".", 0, "-weight", 0});
  tk_.call({"grid", "rowconfigure", ".", 1, "-weight", 1});
  tk_.call({"grid", "rowconfigure", ".", 2, "-weight", 0});

  tk::Widget header = make("frame", root, {"-bg", palette::panel, "-height", 80});
  header.grid({"-row", 0, "-column", 0, "-sticky", "ew", "-padx", 10, "-pady", 10});
  tk_.call({"pack", "propagate", header.path(), 0});
  title_label = make("label", header,
                     {"-text", "🔔 " + tk::elide(school_name), "-font",
                      font("Helvetica", 28, "bold"), "-bg", palette::panel, "-fg",
                      palette::headline});
  title_label.pack({"-expand", 1});

  tk::Widget main_area = make("frame", root, {"-bg", palette::window});
  main_area.grid({"-row", 1, "-column", 0, "-sticky", "nsew", "-padx", 10, "-pady", 5});
  tk_.call({"grid", "rowconfigure", main_area.path(), 0, "-weight", 1});
  tk_.call({"grid", "columnconfigure", main_area.path(), 0, "-weight", 0, "-minsize", 380});
  tk_.call({"grid", "columnconfigure", main_area.path(), 1, "-weight", 1});

  create_left_panel(main_area);
  create_right_panel(main_area);
}

void Tolvane::create_left_panel(const tk::Widget& main_area) {
  tk::Widget left = make("frame", main_area, {"-bg", palette::panel});
  left.grid({"-row", 0, "-column", 0, "-sticky", "nsew", "-padx", tk::pad(0, 10)});

  tk::Widget clock_card = make("frame", left, {"-bg", palette::card, "-relief", "raised", "-bd", 2});
  clock_card.pack({"-fill", "x", "-padx", 15, "-pady", 15});
  clock_label = make("label", clock_card,
                     {"-text", "00:00:00", "-font", font("Courier", 42, "bold"), "-bg", palette::card,
                      "-fg", palette::running});
  clock_label.pack({"-pady", 15});
  date_label = make("label", clock_card,
                    {"-text", "", "-font", font("Helvetica", 12), "-bg", palette::card, "-fg",
                     palette::text});
  date_label.pack({"-pady", tk::pad(0, 15)});

  tk::Widget status_card =
      make("frame", left, {"-bg", palette::card, "-relief", "raised", "-bd", 2});
  status_card.pack({"-fill", "x", "-padx", 15, "-pady", 10});
  make("label", status_card,
       {"-text", "Current Status", "-font", font("Helvetica", 14, "bold"), "-bg", palette::card,
        "-fg", palette::text})
      .pack({"-pady", 10});
  status_label = make("label", status_card,
                      {"-text", "System Stopped", "-font", font("Helvetica", 11), "-bg",
                       palette::card, "-fg", palette::danger, "-wraplength", 300});
  status_label.pack({"-pady", 10});
  next_bell_label = make("label", status_card,
                         {"-text", "Next: --", "-font", font("Helvetica", 10), "-bg", palette::card,
                          "-fg", "#aaaaaa", "-wraplength", 300});
  next_bell_label.pack({"-pady", tk::pad(0, 15)});

  tk::Widget controls = make("frame", left, {"-bg", palette::panel});
  controls.pack({"-fill", "both", "-expand", 1, "-padx", 15, "-pady", 15});
  auto run_button = [&](const char* text, int size, const char* bg, const char* active) {
    return make("button", controls,
                {"-text", text, "-font", font("Helvetica", size, "bold"), "-bg", bg, "-fg",
                 palette::text, "-activebackground", active, "-relief", "raised", "-bd", 3,
                 "-cursor", "hand2", "-height", 2});
  };
  start_btn = run_button("▶ START", 13, palette::confirm, "#00b377");
  start_btn.on("-command", [this] { guarded("START", [this] { start_system(); }); });
  start_btn.pack({"-fill", "x", "-pady", 8});
  stop_btn = run_button("⏸ STOP", 13, palette::danger, "#ff5252");
  stop_btn.configure({"-state", "disabled"});
  stop_btn.on("-command", [this] { guarded("STOP", [this] { stop_system(); }); });
  stop_btn.pack({"-fill", "x", "-pady", 8});
  reset_btn = run_button("🔄 RESET", 11, "#ffa500", "#ff8c00");
  reset_btn.on("-command", [this] { guarded("RESET", [this] { reset_system(); }); });
  reset_btn.pack({"-fill", "x", "-pady", 8});
  make("label", controls,
       {"-text", "Tolvane school bell controller", "-font", font("Helvetica", 10, "italic"), "-bg",
        palette::panel, "-fg", "white", "-justify", "center"})
      .pack({"-side", "bottom", "-pady", 37});
}

}  // namespace console
