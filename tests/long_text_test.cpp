// Text of any length from the settings file or the operator: every label that
// shows it keeps its start and ends with "…" past a bound, so no window grows
// toward X11's 32,767-pixel limit (the header's title, sooner, at its width);
// the records, the file and the entries keep the whole text.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/app_fixture.hpp"
#include "toolkit/text.hpp"

namespace {

using testing_support::AppTest;
using testing_support::read_file;

const char* const kBell = "\xF0\x9F\x94\x94";  // U+1F514, 4 bytes
// Far below the limit: what a label of the bound's length may take at most.
constexpr int kFarBelow = 32767 / 3;

std::string repeated(const std::string& part, size_t chars_wanted) {
  std::string out;
  size_t chars = 0;
  while (chars < chars_wanted) {
    for (char c : part) {
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++chars > chars_wanted) return out;
      out += c;
    }
  }
  return out;
}

class LongTextTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Emoji, accents, tabs and newlines: each widens or heightens a label.
    name = repeated(std::string("Caf\xC3\xA9 ") + kBell + " W\t", 5000);
    school = repeated("S\xC3\xA9\n", 100000);
    audio = "/srv/sounds/" + repeated(std::string("a") + kBell, 3000) + ".mp3";
    schedule::Schedule bells = {
        std::make_shared<schedule::Bell>(name, "09:00", "09:05", audio, "period")};
    dir.write(schedule::kSettingsFileName, schedule::serialize_settings(bells, school));
  }

  int size(const char* what, const tk::Widget& w) const {
    return std::stoi(interp->call({"winfo", what, w.path()}));
  }

  // The label shows exactly the elided text and asks for far less than X allows.
  void expect_fits(const tk::Widget& label, const std::string& shown) const {
    settle();
    EXPECT_EQ(text(label), shown) << label.path();
    EXPECT_LT(size("reqwidth", label), kFarBelow) << label.path();
    EXPECT_LT(size("reqheight", label), kFarBelow) << label.path();
  }

  // The header shows the school name's start and "…", as much of it as the header has room
  // for: the label asks for no more than the header's size.
  void expect_title_elided(const std::string& school_name) const {
    settle();
    const std::string shown = text(app->title_label);
    const std::string bell = std::string(kBell) + " ", ellipsis = "\xE2\x80\xA6";
    ASSERT_GT(shown.size(), bell.size() + ellipsis.size()) << shown;
    EXPECT_EQ(shown.substr(0, bell.size()), bell) << shown;
    EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << shown;
    const std::string kept = shown.substr(bell.size(), shown.size() - bell.size() - ellipsis.size());
    EXPECT_EQ(school_name.substr(0, kept.size()), kept) << shown;
    const tk::Widget header(*interp, interp->call({"winfo", "parent", app->title_label.path()}));
    EXPECT_LE(size("reqwidth", app->title_label), size("width", header)) << shown;
    EXPECT_LE(size("reqheight", app->title_label), size("height", header)) << shown;
  }

  // A row's sound label shows the start of its text and "…", no wider than its room
  // (its -width in widths of "0").
  void expect_cut_to_room(const tk::Widget& label, const std::string& whole) const {
    settle();
    const std::string shown = text(label), ellipsis = "\xE2\x80\xA6";
    ASSERT_GT(shown.size(), ellipsis.size()) << label.path();
    EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << shown;
    const std::string kept = shown.substr(0, shown.size() - ellipsis.size());
    EXPECT_EQ(whole.substr(0, kept.size()), kept) << shown;
    const std::string font = label.cget("-font");
    const int room = std::stoi(label.cget("-width")) *
                     std::stoi(interp->call({"font", "measure", font, "0"}));
    EXPECT_LE(std::stoi(interp->call({"font", "measure", font, shown})), room) << shown;
    EXPECT_LT(size("reqwidth", label), kFarBelow) << label.path();
  }

  tk::Widget list_label(size_t row, size_t index) const {
    const std::vector<std::string> parts =
        interp->call_list({"winfo", "children", app->bell_frames.at(row).path()});
    return tk::Widget(*interp,
                      interp->call_list({"winfo", "children", parts.at(1)}).at(index));
  }

  tk::Widget notice_label() const {
    std::vector<tk::Widget> notices = toplevels_titled("Notification");
    EXPECT_FALSE(notices.empty());
    return notices.empty() ? tk::Widget() : tk::Widget(*interp, notices.back().children().at(0));
  }

  // The settings window's editor row cell at grid row r, column c.
  tk::Widget editor_cell(int r, int c) const {
    const std::string row = app->bell_settings_frame.children().at(0);
    return tk::Widget(*interp, interp->call_list({"grid", "slaves", row, "-row",
                                                  std::to_string(r), "-column",
                                                  std::to_string(c)})
                                   .at(0));
  }

  std::string name, school, audio;
};

TEST_F(LongTextTest, EveryLabelElidesWhileRecordsFileAndEntriesKeepTheWholeText) {
  time.set(8, 59, 57);
  start_app();
  press(app->start_btn);
  time.advance_ms(1500);  // a tick before the bell: the next-bell line

  const std::string ellipsis = "\xE2\x80\xA6";
  const std::string short_name = tk::elide(name);
  ASSERT_LT(short_name.size(), name.size());
  EXPECT_EQ(short_name.substr(short_name.size() - 3), ellipsis);

  expect_title_elided(school);
  expect_fits(app->next_bell_label, "Next: " + short_name + " at 09:00");
  expect_fits(list_label(0, 0), short_name);
  expect_fits(list_label(0, 1), tk::elide("09:00 - 09:05 \xE2\x80\xA2 " + audio));
  EXPECT_LT(size("reqwidth", app->bell_frames[0]), kFarBelow);

  time.advance_ms(2000);  // past 09:00:00: the bell has rung, and its sound was not found
  expect_fits(app->status_label, "\xF0\x9F\x94\x87 " + short_name + ": not heard");
  EXPECT_EQ(app->bells[0]->name(), name) << "the record keeps the whole name";

  app->show_settings_window();
  settle();
  EXPECT_EQ(app->school_name_entry.call("get"), school);
  EXPECT_EQ(editor_cell(0, 2).call("get"), name);
  // Not in the folder Tolvane started in: shown by its path, cut to the label's room.
  expect_cut_to_room(editor_cell(1, 4), audio);

  // The row's Save: the notice elides the name, the record keeps it whole.
  press(editor_cell(0, 7));
  EXPECT_EQ(app->bells[0]->name(), name);
  expect_fits(notice_label(), "\xE2\x9C\x93 '" + short_name + "' updated successfully!");
  EXPECT_LT(size("reqwidth", tk::Widget(*interp, interp->call({"winfo", "toplevel",
                                                                  notice_label().path()}))),
            kFarBelow);

  // A long name typed in and set with Update Name: elided in the header, whole in the file.
  const std::string typed = repeated(std::string(kBell) + "x", 20000);
  app->school_name_entry.call("delete", {0, "end"});
  app->school_name_entry.call("insert", {0, typed});
  app->update_school_name();
  EXPECT_EQ(app->school_name, typed);
  expect_title_elided(typed);
  const nlohmann::json saved = nlohmann::json::parse(read_file(settings_path()));
  EXPECT_EQ(saved["school_name"], typed);
  EXPECT_EQ(saved["bells"][0]["name"], name);
  EXPECT_EQ(saved["bells"][0]["audioFile"], audio);

  // Upload: a long file name chosen is elided in the row's label, whole in the record.
  // The file is there (a chosen file is read before it is taken): ten folders and a
  // name near the file system's 255 bytes each.
  std::filesystem::path long_path = dir.path();
  for (int i = 0; i < 10; ++i) long_path /= repeated("long folder ", 200);
  std::filesystem::create_directories(long_path);
  const std::string chosen = (long_path / (repeated("long name ", 240) + ".mp3")).string();
  { std::ofstream(chosen) << "sound"; }
  dialogs.answer_open_file(chosen);
  press(editor_cell(1, 6));
  time.run_due();
  EXPECT_EQ(app->bells[0]->audio_file(), chosen);
  expect_cut_to_room(editor_cell(1, 4), chosen);
}

// A box shows the first kMessageChars characters of its text: one that quotes a long name,
// path or file's error still ends with what it has to tell (why, and what to do), the long
// text elided within it as a label elides it.
TEST_F(LongTextTest, EveryBoxThatQuotesALongTextStillSaysWhatItTells) {
  const std::string cannot_create =
      "Cannot create a file in " + dir.path().string() + ": Permission denied";
  std::filesystem::path long_path = dir.path();
  for (int i = 0; i < 10; ++i) long_path /= repeated("long folder ", 200);
  std::filesystem::create_directories(long_path);
  const std::string chosen = (long_path / (repeated("long name ", 240) + ".mp3")).string();
  { std::ofstream(chosen) << "sound"; }
  // A file edited by hand with a quote left out: its error quotes the rest of the file.
  const std::string unclosed = "{\"bells\": [{\"name\": \"" + repeated("Lunch ", 3000) + "}]}";

  testing_support::RecordingAudio& output = AppTest::audio;
  auto ring_at_nine = [this] {  // the clock is at 08:59:59
    press(app->start_btn);
    time.advance_ms(1500);
  };
  struct Case {
    const char* what;
    std::string file;  // the settings file at start, when not the fixture's
    std::function<void()> act;
    const char* title;
    std::string ending;  // what the box, as shown, ends with
  } cases[] = {
      {"Update Name, not saved", "",
       [this] {
         app->show_settings_window();
         testing_support::UnwritableDir locked(dir.path());
         app->update_school_name();
       },
       "Save Error", "\n\nFailed to save settings: " + cannot_create},
      {"an upload from the list, not saved", "",
       [this, &chosen] {
         dialogs.answer_open_file(chosen);
         testing_support::UnwritableDir locked(dir.path());
         app->upload_audio(app->bells[0]);
         time.run_due();
       },
       "Save Error", "\n\nFailed to save settings: " + cannot_create},
      {"a bell with no sound file", "",
       [this, &ring_at_nine] {
         app->bells[0]->set_text(schedule::member::audio_file, "");
         ring_at_nine();
       },
       "Error", ") was not heard: no sound file is set, nor the default bell sound bell.mp3 (file not found)"},
      {"a bell whose file is gone", "", ring_at_nine, "Error",
       " (file not found), nor the default bell sound bell.mp3 (file not found)"},
      {"a chosen file that will not play", "",
       [this, &chosen, &output] {
         output.broken.insert(chosen);
         dialogs.answer_open_file(chosen);
         app->upload_audio(app->bells[0]);
         time.run_due();
       },
       "Error", ".\nThis is not a sound file: choose an MP3, WAV, OGG, Opus or FLAC file.\nThe bell "
                "keeps its sound file."},
      {"the speaker button's missing file", "",
       [this] {
         app->test_audio(app->bells[0]);
         time.run_due();
       },
       "File Not Found", " not found.\nWould you like to upload it?"},
      {"START over a file that could not be read", unclosed,
       [this] {
         press(app->start_btn);
         time.run_due();
       },
       "Ringing Will Not Resume",
       "), and Save All Changes in the settings window writes a new one.\nThe bells are running "
       "now; after a restart, press START."},
  };
  const std::string fixture_file = read_file(settings_path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.reset();
    dialogs.asked.clear();
    // Each case a first start: the last case's bell rang in this minute.
    forget_last_run();
    dir.write(schedule::kSettingsFileName, c.file.empty() ? fixture_file : c.file);
    time.set(8, 59, 59);
    testing::internal::CaptureStdout();
    start_app();
    testing::internal::GetCapturedStdout();
    c.act();
    std::vector<testing_support::AskedBox> boxes;
    for (const testing_support::AskedBox& b : dialogs.asked) {
      if (b.title == c.title) boxes.push_back(b);
    }
    ASSERT_EQ(boxes.size(), 1u) << dialogs.asked.size() << " boxes";
    const std::string shown = tk::elide(boxes[0].text, tk::kMessageChars);
    EXPECT_TRUE(shown.size() >= c.ending.size() &&
                shown.compare(shown.size() - c.ending.size(), c.ending.size(), c.ending) == 0)
        << "shown: ..." << shown.substr(shown.size() > 200 ? shown.size() - 200 : 0);
  }
}

TEST_F(LongTextTest, ShortTextsAreShownWhole) {
  // At the bound nothing is cut; one character more and the last one shown is "…".
  const std::string at_bound = repeated(kBell, tk::kLabelChars);
  const std::string over = at_bound + "x";
  schedule::Schedule bells = {
      std::make_shared<schedule::Bell>(at_bound, "09:00", "09:05", "a.mp3", "period"),
      std::make_shared<schedule::Bell>(over, "09:10", "09:15", "b.mp3", "period")};
  dir.write(schedule::kSettingsFileName, schedule::serialize_settings(bells, "Tolvane"));
  start_app();
  expect_fits(list_label(0, 0), at_bound);
  expect_fits(list_label(1, 0), repeated(kBell, tk::kLabelChars - 1) + "\xE2\x80\xA6");
  expect_fits(app->title_label, std::string(kBell) + " Tolvane");
}

}  // namespace
