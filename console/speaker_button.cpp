// A row's speaker button: a ten-second test of the bell's sound, or a new file when it is missing.
#include <algorithm>
#include <memory>

#include "console/audio_file_types.hpp"
#include "console/tolvane.hpp"
#include "toolkit/text.hpp"

namespace console {

using schedule::BellPtr;
using tk::font;
using tk::Word;

void Tolvane::test_audio(const BellPtr& bell) {
  const std::string path = bell->audio_file();
  auto sound = std::make_shared<audio::SoundId>(0);
  // Whether the file is there is known only once it has been opened, away from this thread.
  *sound = audio_.play_file(path, when_alive([this, bell, path, sound](const audio::PlayResult& result) {
    switch (result.kind) {
      case audio::PlayResult::Kind::missing:
        // Asked when no other box is open: it could end that box, or be ended by it.
        // Asked once for a file however often its button is pressed meanwhile.
        error_boxes_.show_later(
            [this, bell, path] {
              guarded("File Not Found", [&] {
                if (dialogs_.ask_yes_no("File Not Found",
                                        tk::elide(path) + " not found.\nWould you like to upload it?",
                                        tk::Answer::yes)) {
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
      // One pending auto-stop at most: the newest test owns it, and it stops that
      // test's sound only, never a bell that has taken the output since.
      end_audio_test();
      const audio::SoundId id = *sound;
      test_sound_ = id;
      test_audio_timer = timers_.after(10000, [this, id] {
        test_audio_timer.reset();
        test_sound_ = 0;
        audio_.stop_sound(id);
      });
      show_temp_message("Testing: " + tk::elide(path) + "\n(Auto-stops in 10 seconds)");
    } catch (const std::exception& e) {
      error_boxes_.sound_failed(std::string("Could not play audio: ") + e.what(),
                                ErrorBoxes::Sound::test);
    }
  }));
}

void Tolvane::end_audio_test() {
  if (test_audio_timer) timers_.cancel(*test_audio_timer);
  test_audio_timer.reset();
  test_sound_ = 0;
}

void Tolvane::bell_took_over_test() {
  if (test_sound_ == 0) return;
  end_audio_test();
  for (const tk::Widget& popup : test_popups_) {
    if (popup.exists()) popup.destroy();
  }
  test_popups_.clear();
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
  // Stop Now stops this test's sound only, and ends the test.
  const audio::SoundId sound = test_sound_;
  stop.on("-command", [this, popup, sound] {
    audio_.stop_sound(sound);
    if (sound != 0 && sound == test_sound_) end_audio_test();
    popup.destroy();
  });
  stop.pack({"-pady", tk::pad(0, 20)});
  tk_.call({"update", "idletasks"});
  center_on_screen(popup, 350, 150);
  timers_.after(10000, [popup] {
    if (popup.exists()) popup.destroy();
  });
  test_popups_.erase(std::remove_if(test_popups_.begin(), test_popups_.end(),
                                    [](const tk::Widget& w) { return !w.exists(); }),
                     test_popups_.end());
  test_popups_.push_back(popup);
}

void Tolvane::upload_audio(const BellPtr& bell) {
  std::optional<std::string> chosen = dialogs_.open_file(
      "Select audio file for " + bell->name(), kAudioFileTypes, sound_folders_.where_to_open());
  if (!chosen) return;
  sound_folders_.chosen(*chosen);
  const std::string path = *chosen;
  check_chosen_file(path, [this, bell, path] {
    bell->set_text(schedule::member::audio_file, path);
    const std::optional<std::string> failure = write_settings();
    refresh_bell_list();
    show_audio_file(bell);
    if (failure) {
      show_save_error("The new sound for '" + tk::elide(bell->name()) +
                          "' is in use now, but it was not saved: it will be lost when Tolvane "
                          "next starts.",
                      *failure);
      return;
    }
    dialogs_.show_info("Success", "Audio file updated!");
  });
}

void Tolvane::check_chosen_file(const std::string& path, std::function<void()> take) {
  // Read and decoded as a bell's file is, within the same bounds, off this thread. The
  // answer is acted on in its turn, when no other box is open: a box it opens could end
  // one that waits, or be ended by it.
  audio_.check_file(path, when_alive_check([this, path, take = std::move(take)](
                                               const std::string& problem) {
    error_boxes_.show_later([this, path, problem, take] {
      guarded("Upload", [&] {
        if (problem.empty()) return take();
        dialogs_.show_error("Error", "Could not use " + tk::elide(path) + ": " + problem +
                                         ".\nThe bell keeps its sound file.");
      });
    });
  }));
}

}  // namespace console
