// A row's speaker button: a ten-second test of the bell's sound, or a new file when it is missing.
#include "console/audio_file_types.hpp"
#include "console/tolvane.hpp"
#include "toolkit/text.hpp"

namespace console {

using schedule::BellPtr;
using tk::font;
using tk::Word;

void Tolvane::test_audio(const BellPtr& bell) {
  const std::string path = bell->audio_file();
  // Whether the file is there is known only once it has been opened, away from this thread.
  audio_.play_file(path, when_alive([this, bell, path](const audio::PlayResult& result) {
    switch (result.kind) {
      case audio::PlayResult::Kind::missing:
        // Asked when no other box is open: it could end that box, or be ended by it.
        // Asked once for a file however often its button is pressed meanwhile.
        error_boxes_.show_later(
            [this, bell, path] {
              guarded("File Not Found", [&] {
                if (dialogs_.ask_yes_no("File Not Found",
                                        path + " not found.\nWould you like to upload it?")) {
                  upload_audio(bell);
                }
              });
            },
            "File Not Found " + path);
        return;
      case audio::PlayResult::Kind::failed:
        error_boxes_.sound_failed("Could not play audio: " + result.error, ErrorBoxes::Sound::test);
        return;
      case audio::PlayResult::Kind::replaced:
        return;  // a later test, a bell or a stop came first
      case audio::PlayResult::Kind::started:
        break;
    }
    try {
      // One pending auto-stop at most: the newest test owns it.
      if (test_audio_timer) timers_.cancel(*test_audio_timer);
      test_audio_timer = timers_.after(10000, [this] { audio_.stop(); });
      show_temp_message("Testing: " + tk::elide(path) + "\n(Auto-stops in 10 seconds)");
    } catch (const std::exception& e) {
      error_boxes_.sound_failed(std::string("Could not play audio: ") + e.what(),
                                ErrorBoxes::Sound::test);
    }
  }));
}

void Tolvane::show_temp_message(const std::string& message) {
  tk::Widget popup = make("toplevel", root, {"-bg", palette::panel});
  tk_.call({"wm", "title", popup.path(), "Playing Audio"});
  tk_.call({"wm", "resizable", popup.path(), 0, 0});
  tk_.call({"wm", "transient", popup.path(), "."});
  make("label", popup,
       {"-text", message, "-font", font("Helvetica", 11), "-bg", palette::panel, "-fg",
        palette::text, "-padx", 30, "-pady", 20})
      .pack();
  tk::Widget stop = make("button", popup,
                         {"-text", "⏹ Stop Now", "-font", font("Helvetica", 10, "bold"), "-bg",
                          palette::danger, "-fg", palette::text, "-cursor", "hand2", "-width", 15});
  // Stop Now leaves the pending auto-stop armed.
  stop.on("-command", [this, popup] {
    audio_.stop();
    popup.destroy();
  });
  stop.pack({"-pady", tk::pad(0, 20)});
  tk_.call({"update", "idletasks"});
  center_on_screen(popup, 350, 150);
  timers_.after(10000, [popup] {
    if (popup.exists()) popup.destroy();
  });
}

void Tolvane::upload_audio(const BellPtr& bell) {
  std::optional<std::string> chosen =
      dialogs_.open_file("Select audio file for " + bell->name(), kAudioFileTypes);
  if (!chosen) return;
  bell->set_text(schedule::member::audio_file, *chosen);
  const std::optional<std::string> failure = write_settings();
  refresh_bell_list();
  if (failure) {
    show_save_error("The new sound for '" + bell->name() +
                        "' is in use now, but it was not saved: it will be lost when Tolvane "
                        "next starts.",
                    *failure);
    return;
  }
  dialogs_.show_info("Success", "Audio file updated!");
}

}  // namespace console
