// The password gate in front of the settings window, and the hash store behind it.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "password/password_store.hpp"
#include "support/app_fixture.hpp"

namespace {

using testing_support::AppTest;
using testing_support::AskedBox;
using testing_support::read_file;

const char* const kPassword = "Bell tower 7";

class PasswordGateTest : public AppTest {
 protected:
  void set_password(const std::string& password) const {
    password::PasswordStore(password_path()).set_password(password);
  }

  // Presses the settings button and returns the dialog, mapped and focused.
  tk::Widget open_gate() {
    press(app->settings_btn);
    settle();
    std::vector<tk::Widget> gates = toplevels_titled("Authentication");
    EXPECT_EQ(gates.size(), 1u);
    return gates.empty() ? tk::Widget() : gates.front();
  }

  void type_password(const std::string& typed) const { type_into(app->password_entry, typed); }

  // Submits the typed text through the Enter button or the Return key.
  void submit(const tk::Widget& gate, bool by_return) {
    if (by_return) {
      // The entry's own Return binding, as a key press would run it. (The X
      // focus is shared by every test on the display, so no real key is sent
      // here; the whole-program test presses Return in the real dialog.)
      const std::string bound = interp->call({"bind", app->password_entry.path(), "<Return>"});
      ASSERT_FALSE(bound.empty()) << "Return is bound in the entry";
      interp->call({bound});
      settle();
    } else {
      press(button(gate, "\xE2\x9C\x93 Enter"));
    }
  }

  size_t settings_windows() const { return toplevels_titled("Settings").size(); }
};

TEST_F(PasswordGateTest, SettingsButtonOpensATransientAuthenticationDialog) {
  set_password(kPassword);
  start_app();
  tk::Widget gate = open_gate();
  ASSERT_TRUE(gate.valid());
  EXPECT_EQ(gate.path(), app->password_dialog.path());
  EXPECT_EQ(interp->call({"wm", "transient", gate.path()}), ".");
  EXPECT_EQ(interp->call({"grab", "current"}), gate.path());
  EXPECT_EQ(app->password_entry.cget("-show"), "\xE2\x97\x8F");
  // Tk hands the focus to the entry once the X server reports it visible.
  EXPECT_TRUE(settle_until([&] {
    return interp->call({"focus", "-lastfor", gate.path()}) == app->password_entry.path();
  })) << "the entry has the focus, not " << interp->call({"focus", "-lastfor", gate.path()});
  EXPECT_EQ(interp->call({"winfo", "width", gate.path()}), "450");
  EXPECT_EQ(interp->call({"winfo", "height", gate.path()}), "250");
  const int sw = std::stoi(interp->call({"winfo", "screenwidth", gate.path()}));
  const int sh = std::stoi(interp->call({"winfo", "screenheight", gate.path()}));
  EXPECT_EQ(interp->call({"wm", "geometry", gate.path()}),
            "450x250+" + std::to_string(sw / 2 - 225) + "+" + std::to_string(sh / 2 - 125));
  EXPECT_EQ(settings_windows(), 0u) << "nothing opens before a password is given";
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(PasswordGateTest, RightPasswordClosesTheDialogAndOpensTheSettings) {
  struct Case {
    std::string password;
    bool by_return;
  } cases[] = {
      {kPassword, false},
      {kPassword, true},
      {"Caf\xC3\xA9 \xF0\x9F\x94\x94\xF0\x90\x8D\x88", false},  // beyond U+FFFF, typed unchanged
      {" [exec rm -rf ~] $env(HOME) { \\ %W ", true},
  };
  start_app();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password + (c.by_return ? " (Return)" : " (Enter)"));
    set_password(c.password);
    tk::Widget gate = open_gate();
    type_password(c.password);
    submit(gate, c.by_return);
    EXPECT_FALSE(gate.exists());
    EXPECT_EQ(settings_windows(), 1u);
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(interp->call({"grab", "current"}), "") << "the grab went with the dialog";
    // Closed unchanged, so the next case asks for the password again.
    for (const tk::Widget& w : toplevels_titled("Settings")) press(button(w, "\xE2\x9C\x97 Close"));
    settle();
    EXPECT_EQ(settings_windows(), 0u);
    EXPECT_TRUE(dialogs.asked.empty()) << "nothing to save, nothing asked";
  }
}

TEST_F(PasswordGateTest, WrongPasswordIsRefusedClearedAndTheDialogStaysOpen) {
  struct Case {
    std::string typed;
    bool by_return;
  } cases[] = {
      {"wrong", false},
      {"wrong", true},
      {std::string(kPassword) + " ", false},
      {std::string(kPassword) + " ", true},
      {std::string(" ") + kPassword, false},
      {"bell tower 7", false},
      {"BELL TOWER 7", true},
      {"", false},
      {"Bell tower", false},
  };
  set_password(kPassword);
  start_app();
  tk::Widget gate = open_gate();
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.typed + "'" + (c.by_return ? " (Return)" : " (Enter)"));
    dialogs.asked.clear();
    type_password(c.typed);
    submit(gate, c.by_return);
    EXPECT_EQ(dialogs.asked, (std::vector<AskedBox>{{"error", "Error", "Incorrect password!"}}));
    EXPECT_EQ(app->password_entry.call("get"), "");
    EXPECT_TRUE(gate.exists());
    EXPECT_EQ(settings_windows(), 0u);
  }
  // Attempts are unlimited: the right one still opens the settings.
  dialogs.asked.clear();
  type_password(kPassword);
  submit(gate, false);
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_FALSE(gate.exists());
  EXPECT_EQ(settings_windows(), 1u);
}

// Nothing typed opens the settings while no usable hash is there, and the box says which
// it is: no file, a file that cannot be read (never "no password"), or a damaged one.
TEST_F(PasswordGateTest, MissingUnreadableOrDamagedHashFileKeepsTheSettingsShut) {
  // A real hash, cut short, to stand for a file damaged in the middle of a line.
  set_password(kPassword);
  const std::string whole = read_file(password_path());
  std::filesystem::remove(password_path());
  const std::string file = "The settings password file\n" + password_path().string() + "\n";
  const std::string passwd = (dir.path() / "tolvane-passwd").string();
  const std::string shut = ", so the settings cannot be opened.";
  const std::string damaged = file + "is damaged: it does not hold a valid password hash" +
                              shut + "\nTo set the password again, run\n" + passwd +
                              "\nand try again.";
  const std::string again = "\nTo set the password again, run\n" + passwd +
                            "\nas the user who runs Tolvane, or as root, and try again.";
  struct Case {
    const char* what;
    std::function<void()> make;  // what stands at the hash file's path
    std::string error;
  } cases[] = {
      {"no file", [] {},
       "No settings password is set, so the settings cannot be opened.\nTo set one, run\n" +
           passwd + "\nand try again."},
      {"garbage", [&] { dir.write(password::kPasswordFileName, "this is not a hash\n"); }, damaged},
      {"empty file", [&] { dir.write(password::kPasswordFileName, ""); }, damaged},
      {"only a line break", [&] { dir.write(password::kPasswordFileName, "\n"); }, damaged},
      {"truncated hash", [&] { dir.write(password::kPasswordFileName, whole.substr(0, whole.size() / 2)); },
       damaged},
      {"binary", [&] { dir.write(password::kPasswordFileName, std::string("\x00\xff\x01$argon2id$", 14)); },
       damaged},
      {"a folder", [&] { std::filesystem::create_directory(password_path()); },
       file + "cannot be read: Is a directory" + shut + again},
      {"a link to nothing", [&] { std::filesystem::create_symlink(dir.path() / "gone", password_path()); },
       file + "cannot be read: No such file or directory" + shut + again},
  };
  start_app();
  tk::Widget gate = open_gate();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(password_path());
    c.make();
    for (const std::string& typed : {std::string(kPassword), std::string(), std::string("x")}) {
      dialogs.asked.clear();
      type_password(typed);
      submit(gate, false);
      EXPECT_EQ(dialogs.asked, (std::vector<AskedBox>{{"error", "Error", c.error}}));
      EXPECT_EQ(settings_windows(), 0u);
      EXPECT_TRUE(gate.exists());
      EXPECT_EQ(app->password_entry.call("get"), "");
    }
  }
  std::filesystem::remove_all(password_path());
  // Once a password is set, the same open dialog accepts it.
  dialogs.asked.clear();
  set_password(kPassword);
  type_password(kPassword);
  submit(gate, true);
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_EQ(settings_windows(), 1u);
}

TEST_F(PasswordGateTest, CancelClosesTheDialogAndChangesNothing) {
  set_password(kPassword);
  start_app();
  tk::Widget gate = open_gate();
  type_password(kPassword);
  press(button(gate, "\xE2\x9C\x97 Cancel"));
  settle();
  EXPECT_FALSE(gate.exists());
  EXPECT_EQ(settings_windows(), 0u);
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_EQ(interp->call({"grab", "current"}), "");
  EXPECT_FALSE(std::filesystem::exists(settings_path()));
  // The gate opens again afterwards.
  tk::Widget again = open_gate();
  EXPECT_TRUE(again.exists());
}

// One settings window at a time: while it is open, the settings button brings it
// to the front with the keyboard focus, and asks no password again.
// A double click on the settings button: its second press comes before the dialog
// is mapped and holds its grab. One dialog opens, and its password opens the settings.
TEST_F(PasswordGateTest, SecondPressBeforeTheDialogIsUpOpensNoSecondDialog) {
  set_password(kPassword);
  start_app();
  press(app->settings_btn);
  press(app->settings_btn);
  settle();
  std::vector<tk::Widget> gates = toplevels_titled("Authentication");
  ASSERT_EQ(gates.size(), 1u);
  EXPECT_EQ(interp->call({"winfo", "toplevel", app->password_entry.path()}), gates[0].path());
  type_password(kPassword);
  submit(gates[0], false);
  EXPECT_TRUE(toplevels_titled("Authentication").empty());
  EXPECT_EQ(settings_windows(), 1u);
}

TEST_F(PasswordGateTest, SettingsButtonWhileTheWindowIsOpenBringsItForwardWithoutAsking) {
  set_password(kPassword);
  start_app();
  tk::Widget gate = open_gate();
  type_password(kPassword);
  submit(gate, false);
  std::vector<tk::Widget> opened = toplevels_titled("Settings");
  ASSERT_EQ(opened.size(), 1u);
  const tk::Widget window = opened[0];
  app->school_name_entry.call("insert", {"end", " typed"});  // kept through it all
  for (int press_count = 1; press_count <= 2; ++press_count) {
    SCOPED_TRACE("press " + std::to_string(press_count));
    // The operator works in the main window meanwhile, which covers the settings.
    interp->call({"raise", "."});
    interp->call({"focus", "-force", app->settings_btn.path()});
    ASSERT_TRUE(settle_until([&] {
      return interp->call({"focus"}) == app->settings_btn.path() &&
             interp->call({"wm", "stackorder", window.path(), "isbelow", "."}) == "1";
    }));

    press(app->settings_btn);
    settle();
    EXPECT_TRUE(toplevels_titled("Authentication").empty()) << "no password asked again";
    EXPECT_EQ(settings_windows(), 1u);
    EXPECT_TRUE(window.exists());
    EXPECT_TRUE(settle_until([&] {
      return interp->call({"wm", "stackorder", window.path(), "isabove", "."}) == "1";
    })) << "in front of the main window";
    EXPECT_TRUE(settle_until([&] {
      const std::string focus = interp->call({"focus"});
      return focus == window.path() || focus.rfind(window.path() + ".", 0) == 0;
    })) << "the focus is in the settings window, not " << interp->call({"focus"});
    EXPECT_EQ(app->school_name_entry.call("get"), "Tolvane typed");
    EXPECT_TRUE(dialogs.asked.empty());
  }

  // Once it is closed, the button asks for the password again.
  app->school_name_entry.call("delete", {0, "end"});
  app->school_name_entry.call("insert", {0, "Tolvane"});
  press(button(window, "\xE2\x9C\x97 Close"));
  settle();
  EXPECT_EQ(settings_windows(), 0u);
  tk::Widget again = open_gate();
  EXPECT_TRUE(again.exists());
}

TEST_F(PasswordGateTest, BellsStillRingAndTheClockRunsWhileTheDialogHoldsItsGrab) {
  work_in_dir();
  dir.write("alert.mp3", "sound");
  set_password(kPassword);
  start_app();
  app->start_system();
  time.set(7, 26, 58, 500000);
  tk::Widget gate = open_gate();
  ASSERT_EQ(interp->call({"grab", "current"}), gate.path());
  time.advance_ms(3000);
  EXPECT_EQ(app->last_ring_minute, testing_support::rung_at("07:27"));
  EXPECT_EQ(text(app->status_label), "\xF0\x9F\x94\x94 Alert Bell Start");
  EXPECT_EQ(text(app->clock_label), "07:27:01");
  EXPECT_TRUE(gate.exists());
  EXPECT_EQ(interp->call({"grab", "current"}), gate.path());
}

TEST_F(PasswordGateTest, StoreKeepsOnlyAnArgon2idHashReadableByItsOwner) {
  const std::string passwords[] = {kPassword, "Caf\xC3\xA9 \xF0\x9F\x94\x94", " spaced "};
  password::PasswordStore store(password_path());
  EXPECT_EQ(store.state(), password::PasswordStore::State::not_set);
  EXPECT_FALSE(store.verify(""));
  EXPECT_THROW(store.set_password(""), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(password_path()));
  std::string previous;
  for (const std::string& password : passwords) {
    SCOPED_TRACE(password);
    store.set_password(password);
    EXPECT_EQ(store.state(), password::PasswordStore::State::set);
    const std::string content = read_file(password_path());
    EXPECT_EQ(content.rfind("$argon2id$", 0), 0u) << content;
    EXPECT_EQ(content.find(password), std::string::npos);
    EXPECT_NE(content, previous);
    previous = content;
    struct stat st {};
    ASSERT_EQ(stat(password_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(store.verify(password));
    EXPECT_FALSE(store.verify(password + " "));
    EXPECT_FALSE(store.verify(password.substr(1)));
    EXPECT_FALSE(store.verify(""));
  }
  // Only the latest password counts; no temporary files are left beside the hash.
  EXPECT_FALSE(store.verify(kPassword));
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

// The hash written by tolvane-passwd is the one the gate accepts.
TEST_F(PasswordGateTest, HashSetByTolvanePasswdOpensTheGate) {
  const std::filesystem::path tool = dir / "tolvane-passwd";
  std::filesystem::copy_file(std::filesystem::path(TOLVANE_BINARY_DIR) / "tolvane-passwd", tool);
  const std::string password = "From the tool \xF0\x9F\x94\x94";
  FILE* pipe = popen(("'" + tool.string() + "' 2>/dev/null").c_str(), "w");
  ASSERT_NE(pipe, nullptr);
  std::fputs((password + "\n").c_str(), pipe);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  start_app();
  tk::Widget gate = open_gate();
  type_password(password + "x");
  submit(gate, false);
  EXPECT_EQ(dialogs.asked, (std::vector<AskedBox>{{"error", "Error", "Incorrect password!"}}));
  type_password(password);
  submit(gate, true);
  EXPECT_FALSE(gate.exists());
  EXPECT_EQ(settings_windows(), 1u);
}

}  // namespace

namespace {

// The texts of the labels in a window, top to bottom in build order.
std::vector<std::string> label_texts(tk::Interp& interp, const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& p : paths) {
    if (interp.call({"winfo", "class", p}) == "Label") out.push_back(interp.call({p, "cget", "-text"}));
  }
  return out;
}

TEST_F(PasswordGateTest, WithoutAUsablePasswordTheDialogSaysSoBeforeAnythingIsTyped) {
  // The full path of the tolvane-passwd beside the program, on a line of its own.
  const std::string no_password =
      "No settings password is set, so the settings cannot be opened.\nTo set one, run\n" +
      (dir.path() / "tolvane-passwd").string() + "\nand try again.";
  const std::string damaged =
      "The settings password file\n" + password_path().string() + "\n" +
      "is damaged: it does not hold a valid password hash, so the settings cannot be "
      "opened.\nTo set the password again, run\n" + (dir.path() / "tolvane-passwd").string() +
      "\nand try again.";
  struct Case {
    const char* what;
    std::optional<std::string> content;  // none: no file; "set": a real password
    bool notice;
  } cases[] = {
      {"no file", std::nullopt, true},
      {"garbage", std::string("this is not a hash\n"), true},
      {"set", std::string("set"), false},
  };
  start_app();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(password_path());
    if (c.content && *c.content == "set") {
      set_password(kPassword);
    } else if (c.content) {
      dir.write(password::kPasswordFileName, *c.content);
    }
    tk::Widget gate = open_gate();
    ASSERT_TRUE(gate.valid());
    std::vector<std::string> texts = label_texts(*interp, descendants(gate.path()));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "\xF0\x9F\x94\x92 Enter Password");
    if (!c.notice) {
      EXPECT_EQ(texts.size(), 1u);
      EXPECT_EQ(interp->call({"winfo", "height", gate.path()}), "250");
    } else {
      ASSERT_EQ(texts.size(), 2u);
      EXPECT_EQ(texts[1], c.content ? damaged : no_password);
      // The dialog grows to hold the notice, every line of it inside, nothing typed yet.
      EXPECT_TRUE(settle_until([&] { return interp->call({"winfo", "viewable", gate.path()}) == "1"; }));
      const int height = std::stoi(interp->call({"winfo", "height", gate.path()}));
      EXPECT_GT(height, 250);
      EXPECT_GE(height, std::stoi(interp->call({"winfo", "reqheight", gate.path()})));
      for (const std::string& p : descendants(gate.path())) {
        if (interp->call({"winfo", "class", p}) == "Label") {
          EXPECT_EQ(interp->call({"winfo", "ismapped", p}), "1") << p;
        }
      }
      for (const char* b : {"\xE2\x9C\x93 Enter", "\xE2\x9C\x97 Cancel"}) {
        const tk::Widget button_widget = button(gate, b);
        const int bottom = std::stoi(interp->call({"winfo", "rooty", button_widget.path()})) +
                           std::stoi(interp->call({"winfo", "height", button_widget.path()}));
        EXPECT_LE(bottom, std::stoi(interp->call({"winfo", "rooty", gate.path()})) + height) << b;
      }
      EXPECT_EQ(app->password_entry.call("get"), "");
    }
    EXPECT_TRUE(dialogs.asked.empty()) << "no box: the dialog itself says it";
    press(button(gate, "\xE2\x9C\x97 Cancel"));
    settle();
  }
}

TEST_F(PasswordGateTest, EscapeCancelsWhereverTheFocusIsInTheDialog) {
  set_password(kPassword);
  start_app();
  for (const char* where : {"entry", "Enter button"}) {
    SCOPED_TRACE(where);
    tk::Widget gate = open_gate();
    type_password(kPassword);
    const std::string target = std::string(where) == "entry"
                                   ? app->password_entry.path()
                                   : button(gate, "\xE2\x9C\x93 Enter").path();
    ASSERT_TRUE(settle_until([&] { return interp->call({"winfo", "viewable", target}) == "1"; }));
    // The key's bindings as Tk runs them for a key pressed in that widget.
    for (const std::string& tag : interp->call_list({"bindtags", target})) {
      const std::string script = interp->call({"bind", tag, "<Escape>"});
      if (!script.empty()) interp->call({"eval", script});
      if (!gate.exists()) break;
    }
    settle();
    EXPECT_FALSE(gate.exists());
    EXPECT_EQ(interp->call({"grab", "current"}), "");
    EXPECT_EQ(settings_windows(), 0u);
    EXPECT_TRUE(dialogs.asked.empty());
  }
}

// A window manager asks a clicked window to take the focus (WM_TAKE_FOCUS); while
// the dialog is open the main window and the settings window hand it to its entry.
TEST_F(PasswordGateTest, FocusOfferedToAnotherWindowGoesToTheEntryWhileTheDialogIsOpen) {
  set_password(kPassword);
  start_app();
  // Another window of the program beside the main one (the settings window cannot be:
  // while it is open, the settings button brings it forward instead of the gate).
  app->show_temp_message("Testing: x.mp3");
  tk::Widget popup = toplevels_titled("Playing Audio").at(0);
  tk::Widget gate = open_gate();
  ASSERT_TRUE(settle_until([&] { return interp->call({"focus"}) == app->password_entry.path(); }));
  for (const std::string& window : {std::string("."), popup.path()}) {
    SCOPED_TRACE(window);
    const std::string offer = interp->call({"wm", "protocol", window, "WM_TAKE_FOCUS"});
    ASSERT_FALSE(offer.empty());
    interp->call({"focus", "-force", window == "." ? app->start_btn.path() : window});
    ASSERT_TRUE(settle_until([&] { return interp->call({"focus"}) != app->password_entry.path(); }));
    interp->call({"eval", offer});
    EXPECT_TRUE(settle_until([&] { return interp->call({"focus"}) == app->password_entry.path(); }))
        << "the focus is on " << interp->call({"focus"});
  }
  press(button(gate, "\xE2\x9C\x97 Cancel"));
  settle();
  // With the dialog gone the offer changes nothing.
  interp->call({"focus", "-force", app->start_btn.path()});
  ASSERT_TRUE(settle_until([&] { return interp->call({"focus"}) == app->start_btn.path(); }));
  interp->call({"eval", interp->call({"wm", "protocol", ".", "WM_TAKE_FOCUS"})});
  settle();
  EXPECT_EQ(interp->call({"focus"}), app->start_btn.path());
}

}  // namespace
