// Where the dialog that picks a bell's sound opens: a USB stick, else the folder the
// last sound was chosen from, else the folder Tolvane started in; and the paths the
// desktop's file chooser hands back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/removable_media.hpp"
#include "support/app_fixture.hpp"
#include "toolkit/portal_file_chooser.hpp"

namespace {

using testing_support::AppTest;
using namespace testing_support::editor_row;

// A line of /proc/self/mountinfo for a mount point as the kernel writes it (escaped).
std::string mount_line(int id, const std::string& point) {
  // The mount point is the fifth field, after the root "/". The id is used twice to keep lines
  // distinct; the other fields are fixed filler in the kernel's layout.
  return std::to_string(id) + " 30 8:17 / " + point + " rw,nosuid,nodev,relatime shared:" +
         std::to_string(id) + " - vfat /dev/sdb1 rw,uid=1000\n";
}

// The table is passed in as text, so the cases need no real mounts. A mount counts when it stands
// exactly one level below /media/op or /run/media/op. The name must match whole: "operator" and
// "opx" begin with "op" and still give nothing.
TEST(RemovableMedia, MountsStandingDirectlyInTheUsersMediaFolders) {
  struct Case {
    const char* what;
    // Written with the kernel's octal escapes, while media holds the decoded names: \040 becomes a
    // space, \011 a tab and \134 a backslash.
    std::vector<std::string> points;
    std::vector<std::string> media;
  } cases[] = {
      {"none", {"/", "/home", "/boot/efi"}, {}},
      {"a stick", {"/", "/media/op/BELLS"}, {"/media/op/BELLS"}},
      {"where Fedora's udisks mounts", {"/run/media/op/BELLS"}, {"/run/media/op/BELLS"}},
      {"two, in the order mounted", {"/media/op/SECOND", "/run/media/op/FIRST", "/media/op/A"},
       {"/media/op/SECOND", "/run/media/op/FIRST", "/media/op/A"}},
      {"a label with a space", {"/media/op/SCHOOL\\040BELLS"}, {"/media/op/SCHOOL BELLS"}},
      {"a label with a tab and a backslash", {"/media/op/A\\011B\\134C"}, {"/media/op/A\tB\\C"}},
      {"another user's", {"/media/other/BELLS", "/run/media/operator/BELLS"}, {}},
      {"the user's folder itself", {"/media/op", "/run/media/op"}, {}},
      {"deeper inside a stick", {"/media/op/BELLS/inner"}, {}},
      {"elsewhere", {"/mnt/op/BELLS", "/home/op/media/op/X", "/media/opx/BELLS"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string table;
    int id = 40;
    // Ids rise from 40 in the order of the points, as for mounts made one after another; the
    // result must keep that order.
    for (const std::string& point : c.points) table += mount_line(id++, point);
    EXPECT_EQ(platform::removable_media(table, "op"), c.media);
  }
  // Lines cut short and an empty table are passed over.
  EXPECT_TRUE(platform::removable_media("", "op").empty());
  // The first line ends before its mount point. It must be skipped without losing the complete
  // line after it.
  EXPECT_EQ(platform::removable_media("41 30 8:17 /\n" + mount_line(42, "/media/op/X"), "op"),
            std::vector<std::string>{"/media/op/X"});
  // An empty user name matches no folder, even with a stick mounted.
  EXPECT_TRUE(platform::removable_media(mount_line(42, "/media/op/X"), "").empty());
}

// Escapes are decoded once, as bytes: %25 becomes a plain % and %C3%A9 the two UTF-8 bytes of é. A
// cut or non-hexadecimal escape refuses the whole URI, and so does %00, since a zero byte would
// end the path early in a C string. Of the hosts, an empty one and localhost are taken.
TEST(PortalUri, FileUrisAreTheirPathsAndOthersNone) {
  struct Case {
    const char* uri;
    const char* path;  // "" for none
  } cases[] = {
      {"file:///media/op/BELLS/ring.mp3", "/media/op/BELLS/ring.mp3"},
      {"file:///home/op/My%20Sounds/caf%C3%A9%20%F0%9F%94%94.mp3",
       "/home/op/My Sounds/caf\xC3\xA9 \xF0\x9F\x94\x94.mp3"},
      {"file://localhost/tmp/a.mp3", "/tmp/a.mp3"},
      {"file:///tmp/100%25.mp3", "/tmp/100%.mp3"},
      {"file:///tmp/%5Bexec%20rm%5D.mp3", "/tmp/[exec rm].mp3"},
      {"file://server/share/a.mp3", ""},
      {"sftp://host/a.mp3", ""},
      {"/tmp/a.mp3", ""},
      {"file:///tmp/a%2", ""},
      {"file:///tmp/a%zz.mp3", ""},
      {"file:///tmp/nul%00.mp3", ""},
      {"file:///tmp/a.mp3?x=1", ""},
      {"file://", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tk::PortalFileChooser::path_of_uri(c.uri), c.path) << c.uri;
  }
}

class SoundDialogFolderTest : public AppTest {
 protected:
  // The folder the last file dialog was opened in.
  std::string last_folder() const {
    // "(none)" matches no folder the steps expect, so a dialog that did not open fails the
    // comparison instead of crashing on back().
    const std::vector<testing_support::AskedBox> asked = dialogs.of_kind("openfile");
    return asked.empty() ? std::string("(none)") : asked.back().folder;
  }

  // Chooses a file through the settings window's first row, or through the main list's
  // first row (its file missing); returns the folder the dialog opened in.
  std::string choose(const char* through, const std::optional<std::string>& file) {
    // The answer is laid down before the press, because the dialog is opened and answered while
    // the press and the timers run.
    dialogs.answer_open_file(file);
    if (std::string(through) == "settings") {
      press(cell(0, kUpload));
    } else {
      // Set again on each call, so the row points at a missing file whatever an earlier step
      // chose. The list is then rebuilt to show it.
      app->bells[0]->set_text(schedule::member::audio_file, (dir / "gone.mp3").string());
      app->refresh_bell_list();
      // Answers the question that comes before the file dialog on this route.
      dialogs.answer_yes_no(true);
      const std::vector<std::string> parts = interp->call_list({"winfo", "children", app->bell_frames[0].path()});
      // The button is found by its place, the third child of the row's frame. A change in the
      // order of the row's widgets breaks this; at() throws if there are fewer than three.
      press(tk::Widget(*interp, parts.at(2)));
    }
    time.run_due();
    return last_folder();
  }
};

// The steps are one story and not separate cases: the remembered folder, the stick and the folders
// on disk carry over from each step to the next, so their order matters.
TEST_F(SoundDialogFolderTest, OpensOnAStickElseWhereTheLastSoundWasChosenElseTheStartFolder) {
  work_in_dir();
  start_app();
  app->show_settings_window();
  settle();
  const std::string start = dir.path().string();
  const std::filesystem::path sounds = dir / "sounds";
  std::filesystem::create_directories(sounds);
  // Lies in the subfolder, so that remembering its folder can be told apart from falling back to
  // the start folder.
  const std::string chosen = dir.write("sounds/ring.mp3", "sound").string();
  const std::filesystem::path stick = dir / "stick";
  // An ordinary folder plays the stick; naming it in removable_medium is what plugs it in.
  std::filesystem::create_directories(stick);
  struct Step {
    const char* what;
    const char* through;
    // Changes the surroundings just before the dialog is opened, such as plugging in the stick or
    // deleting the remembered folder.
    std::function<void()> before;
    std::optional<std::string> file;  // what is chosen in the dialog (nothing: cancel)
    std::string opened_in;
  } steps[] = {
      {"at first, the start folder; cancelled", "settings", [] {}, std::nullopt, start},
      {"a cancelled dialog changed nothing", "main list", [] {}, chosen, start},
      {"then where the last sound was chosen", "settings", [] {}, std::nullopt, sounds.string()},
      {"a stick goes first", "main list", [&] { removable_medium = stick.string(); }, std::nullopt,
       stick.string()},
      {"in the settings window too", "settings", [] {}, std::nullopt, stick.string()},
      {"the stick taken out", "main list", [&] { removable_medium.clear(); }, std::nullopt,
       sounds.string()},
      {"the last folder gone", "settings", [&] { std::filesystem::remove_all(sounds); },
       std::nullopt, start},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.before();
    // choose both drives the dialog and reports its folder. A file picked in this step therefore
    // shows its effect from the next one on: the second step picks sounds/ring.mp3 but still opens
    // in start, and the third opens in sounds.
    EXPECT_EQ(choose(step.through, step.file), step.opened_in);
  }
}

}  // namespace
