// Tk's own message boxes, as the program opens them: a text of any length keeps
// the box far below X's window size limit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui/sound_files.hpp"

#include "toolkit/interp.hpp"
#include "toolkit/tcl_timers.hpp"
#include "toolkit/text.hpp"
#include "toolkit/tk_dialogs.hpp"

namespace {

TEST(TkDialogsTest, MessageBoxShowsAShortTextWholeAndElidesAHugeOne) {
  tk::Interp interp;
  tk::TclTimers timers(interp);
  tk::TkDialogs dialogs(interp, timers);
  struct Seen {
    std::string text;
    int width = 0, height = 0;
  } seen;
  // Reads the open box and presses its button, as the operator would.
  const std::string answer = interp.command([&] {
    const std::string box = ".__tk__messagebox";
    interp.call({"update", "idletasks"});
    seen.text = interp.call({box + ".msg", "cget", "-text"});
    seen.width = std::stoi(interp.call({"winfo", "reqwidth", box}));
    seen.height = std::stoi(interp.call({"winfo", "reqheight", box}));
    interp.call({box + ".ok", "invoke"});
  });

  const std::string short_text = "Delete 'Caf\xC3\xA9 \xF0\x9F\x94\x94'?";
  std::string huge = "Delete '";
  for (int i = 0; i < 20000; ++i) huge += "name\n";
  huge += "'?";
  for (const std::string& text : {short_text, huge}) {
    SCOPED_TRACE(text.substr(0, 20));
    interp.call({"after", 50, answer});
    dialogs.show_info("Title", text);
    const std::string want = text == huge ? tk::elide(huge, 4 * tk::kLabelChars) : text;
    EXPECT_TRUE(seen.text == want) << seen.text.size() << " bytes shown, not " << want.size();
    EXPECT_LT(seen.width, 32767 / 3);
    EXPECT_LT(seen.height, 32767 / 3);
  }
}

// While a modal dialog holds the grab, a box it raises stands over that dialog (not
// the main window, behind it) and the grab is the dialog's again when the box closes.
TEST(TkDialogsTest, BoxStandsOverTheDialogThatHoldsTheGrab) {
  tk::Interp interp;
  tk::TclTimers timers(interp);
  tk::TkDialogs dialogs(interp, timers);
  interp.call({"toplevel", ".gate"});
  interp.call({"entry", ".gate.entry"});
  interp.call({"pack", ".gate.entry"});
  for (int i = 0; i < 2000 && interp.call({"winfo", "viewable", ".gate"}) != "1"; ++i) {
    interp.process_one_event(true);
  }
  ASSERT_EQ(interp.call({"winfo", "viewable", ".gate"}), "1");
  interp.call({"grab", "set", ".gate"});
  std::string box, transient_for;
  const std::string answer = interp.command([&] {
    for (const char* path : {".gate.__tk__messagebox", ".__tk__messagebox"}) {
      if (interp.call({"winfo", "exists", path}) == "1") box = path;
    }
    if (box.empty()) return;
    transient_for = interp.call({"wm", "transient", box});
    interp.call({box + ".ok", "invoke"});
  });
  interp.call({"after", 50, answer});
  dialogs.show_error("Error", "Incorrect password!");
  EXPECT_EQ(box, ".gate.__tk__messagebox");
  EXPECT_EQ(transient_for, ".gate");
  EXPECT_EQ(interp.call({"grab", "current"}), ".gate");
}

// With no grab, a box stands over the window that has the focus, where the operator is
// working: a window manager keeps a box above its parent only, so one given the main
// window opened hidden behind the settings window. A popup that is transient for the
// main window counts as the main window.
TEST(TkDialogsTest, BoxStandsOverTheWindowThatHasTheFocus) {
  tk::Interp interp;
  tk::TclTimers timers(interp);
  tk::TkDialogs dialogs(interp, timers);
  struct Case {
    const char* window;
    bool transient;
    const char* box;
  } cases[] = {{".settings", false, ".settings.__tk__messagebox"},
               {".popup", true, ".__tk__messagebox"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    const std::string window = c.window;
    interp.call({"toplevel", window});
    if (c.transient) interp.call({"wm", "transient", window, "."});
    interp.call({"entry", window + ".entry"});
    interp.call({"pack", window + ".entry"});
    for (int i = 0; i < 2000 && interp.call({"winfo", "viewable", window}) != "1"; ++i) {
      interp.process_one_event(true);
    }
    ASSERT_EQ(interp.call({"winfo", "viewable", window}), "1");
    interp.call({"focus", "-force", window + ".entry"});
    std::string box, transient_for;
    const std::string answer = interp.command([&] {
      for (const char* path : {".settings.__tk__messagebox", ".popup.__tk__messagebox",
                               ".__tk__messagebox"}) {
        if (interp.call({"winfo", "exists", path}) == "1") box = path;
      }
      if (box.empty()) return;
      transient_for = interp.call({"wm", "transient", box});
      interp.call({box + ".ok", "invoke"});
    });
    interp.call({"after", 50, answer});
    dialogs.show_error("Unsaved Changes", "Save the changes before closing?");
    EXPECT_EQ(box, c.box);
    EXPECT_EQ(transient_for, c.transient ? "." : window);
    interp.delete_command(answer);
    interp.call({"destroy", window});
  }
}

// A yes/no/cancel question: its three buttons and Escape each give their answer.
TEST(TkDialogsTest, YesNoCancelQuestionGivesTheAnswerOfTheButtonPressed) {
  tk::Interp interp;
  tk::TclTimers timers(interp);
  tk::TkDialogs dialogs(interp, timers);
  struct Case {
    const char* press;  // a button of the box, or "Escape"
    tk::Answer answer;
  } cases[] = {{"yes", tk::Answer::yes},
               {"no", tk::Answer::no},
               {"cancel", tk::Answer::cancel},
               {"Escape", tk::Answer::cancel}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    struct Seen {
      std::string title, text, buttons;
    } seen;
    const std::string press = interp.command([&] {
      const std::string box = ".__tk__messagebox";
      interp.call({"update", "idletasks"});
      seen.title = interp.call({"wm", "title", box});
      seen.text = interp.call({box + ".msg", "cget", "-text"});
      for (const char* b : {"yes", "no", "cancel"}) {
        if (interp.call({"winfo", "exists", box + "." + b}) == "1") seen.buttons += b + std::string(" ");
      }
      if (std::string(c.press) == "Escape") {
        // Keys go to the window with the focus, which the box claims when it is mapped.
        interp.call({"focus", "-force", box + ".yes"});
        interp.call({"event", "generate", box + ".yes", "<Escape>"});
      } else {
        interp.call({box + "." + c.press, "invoke"});
      }
    });
    // Should the press not reach the box, "no" ends the wait, and the case fails.
    const std::string stuck = interp.command([&] {
      if (interp.call({"winfo", "exists", ".__tk__messagebox.no"}) == "1") {
        interp.call({".__tk__messagebox.no", "invoke"});
      }
    });
    interp.call({"after", 50, press});
    const std::string fallback = interp.call({"after", 10000, stuck});
    EXPECT_EQ(dialogs.ask_yes_no_cancel("Unsaved Changes", "Save the changes before closing?"),
              c.answer);
    EXPECT_EQ(seen.title, "Unsaved Changes");
    EXPECT_EQ(seen.text, "Save the changes before closing?");
    EXPECT_EQ(seen.buttons, "yes no cancel ");
    interp.call({"after", "cancel", fallback});
    interp.delete_command(press);
    interp.delete_command(stuck);
  }
}

// A yes/no question opens with the focus on its default answer, and Return, pressed where
// the focus is, gives that answer; Escape gives no either way.
TEST(TkDialogsTest, YesNoQuestionGivesItsDefaultAnswerToReturn) {
  tk::Interp interp;
  tk::TclTimers timers(interp);
  tk::TkDialogs dialogs(interp, timers);
  struct Case {
    tk::Answer default_answer;
    const char* key;
    bool answer;
    const char* focused;  // the button that has the focus as the box opens
  } cases[] = {{tk::Answer::no, "<Return>", false, "no"},
               {tk::Answer::yes, "<Return>", true, "yes"},
               {tk::Answer::no, "<Escape>", false, "no"},
               {tk::Answer::yes, "<Escape>", false, "yes"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.default_answer == tk::Answer::no ? " default no" : " default yes"));
    const std::string box = ".__tk__messagebox";
    std::string focused;
    // Presses the key where the box puts the focus (given to it here: with no window
    // manager, the application has none of its own to give). Tk sends a key to the window
    // it has seen take the focus, so the key waits for the X server's word of it.
    // The timer may come while the box is being built, before it has given the focus to
    // a button: then it looks again a little later.
    std::string press;
    press = interp.command([&] {
      focused = interp.call({"winfo", "exists", box}) == "1"
                    ? interp.call({"focus", "-lastfor", box})
                    : std::string();
      if (focused.rfind(box + ".", 0) != 0) {
        interp.call({"after", 20, press});  // the fallback ends the wait if it never does
        return;
      }
      interp.call({"focus", "-force", focused});
      for (int i = 0; i < 500 && interp.call({"focus"}) != focused; ++i) {
        interp.call({"after", 10});
        interp.update();
      }
      interp.call({"event", "generate", focused, c.key});
    });
    const std::string stuck = interp.command([&] {
      if (interp.call({"winfo", "exists", box}) == "1") interp.call({"destroy", box});
    });
    interp.call({"after", 50, press});
    const std::string fallback = interp.call({"after", 10000, stuck});
    EXPECT_EQ(dialogs.ask_yes_no("Quit Tolvane", "Quit Tolvane?", c.default_answer), c.answer);
    EXPECT_EQ(focused, box + "." + c.focused);
    interp.call({"after", "cancel", fallback});
    interp.call({"after", "cancel", press});
    interp.delete_command(press);
    interp.delete_command(stuck);
  }
}

// The real open-file dialog, as the upload opens it, in the folder it is given (not the
// working folder), such as a USB stick written on another computer holds: each of its
// types lists the files of its formats in lower and upper case, and "All files" lists a
// file with no extension, which can then be chosen by its name as typed.
TEST(TkDialogsTest, FileDialogListsSoundsInEitherCaseAndFilesWithoutExtension) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("tolvane-dialog-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* name : {"BELL.MP3", "chime.mp3", "TONE.WAV", "ring.OGG", "end.flac", "bell",
                           "notes.txt", "voice.OPUS", "gong.aif", "GONG.AIFF", "flac.oga"}) {
    std::ofstream(folder / name) << "x";
  }
  tk::Interp interp;
  tk::TclTimers timers(interp);
  tk::TkDialogs dialogs(interp, timers);
  const std::string w = ".__tk_filedialog";
  std::vector<std::string> listed;  // per type, in order: the names shown, sorted
  std::string press;
  press = interp.command([&] {
    if (interp.call({"winfo", "exists", w + ".contents.icons"}) != "1") {
      interp.call({"after", 20, press});
      return;
    }
    const int types = std::stoi(interp.call({w + ".contents.f2.menu.m", "index", "end"})) + 1;
    for (int t = 0; t < types; ++t) {
      interp.call({w + ".contents.f2.menu.m", "invoke", t});
      interp.call({"::tk::dialog::file::Update", w});  // what the idle handler does
      const std::string icons = w + ".contents.icons";
      std::vector<std::string> names;
      const int count = std::stoi(interp.call({icons, "index", "end"}));
      for (int i = 0; i < count; ++i) names.push_back(interp.call({icons, "get", i}));
      std::sort(names.begin(), names.end());
      std::string line;
      for (const std::string& n : names) line += n + " ";
      listed.push_back(line);
    }
    // Under "All files" (the last type), the name typed without an extension, and Open.
    interp.call({w + ".contents.f2.ent", "delete", 0, "end"});
    interp.call({w + ".contents.f2.ent", "insert", 0, "bell"});
    interp.call({w + ".contents.f2.ok", "invoke"});
  });
  // Should the dialog refuse the name (a box: no such file), it is closed unanswered.
  const std::string stuck = interp.command([&] {
    for (const std::string& box : {w + ".__tk__messagebox", std::string(".__tk__messagebox")}) {
      if (interp.call({"winfo", "exists", box}) == "1") interp.call({"destroy", box});
    }
    if (interp.call({"winfo", "exists", w}) == "1") interp.call({"::tk::dialog::file::CancelCmd", w});
  });
  interp.call({"after", 50, press});
  const std::string fallback = interp.call({"after", 15000, stuck});
  const auto chosen = dialogs.open_file("Select audio file", ui::kAudioFileTypes, folder.string());
  fs::remove_all(folder);

  const std::vector<std::string> want = {
      // Sound files
      "BELL.MP3 GONG.AIFF TONE.WAV chime.mp3 end.flac flac.oga gong.aif ring.OGG voice.OPUS ",
      "BELL.MP3 chime.mp3 ", "TONE.WAV ", "flac.oga ring.OGG ", "voice.OPUS ", "end.flac ",
      "GONG.AIFF gong.aif ",
      // All files
      "BELL.MP3 GONG.AIFF TONE.WAV bell chime.mp3 end.flac flac.oga gong.aif notes.txt ring.OGG "
      "voice.OPUS "};
  EXPECT_EQ(listed, want);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(fs::path(*chosen), folder / "bell");
  interp.call({"after", "cancel", fallback});
  interp.delete_command(press);
  interp.delete_command(stuck);
}

}  // namespace
