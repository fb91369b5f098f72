// A row's speaker button: a ten-second test of the bell's sound, or a new file when it is missing.
#include <algorithm>
#include <memory>

#include "console/speaker_button.hpp"

#include "toolkit/text.hpp"
#include "toolkit/window_place.hpp"
#include "ui/focus_ring.hpp"
#include "ui/palette.hpp"
#include "ui/save_error.hpp"
#include "ui/sound_files.hpp"

namespace console {

using schedule::BellPtr;
using tk::font;
using tk::make;
using tk::Word;
namespace palette = ui::palette;

SpeakerButton::SpeakerButton(Parts p)
    : tk_(p.tk),
      timers_(p.timers),
      dialogs_(p.dialogs),
      audio_(p.audio),
      error_boxes_(p.boxes),
      chosen_sound_(p.chosen_sound),
      sound_folders_(p.sound_folders),
      root(p.root),
      scale_(p.scale),
      save_settings_(std::move(p.save_settings)),
      show_new_file_(std::move(p.show_new_file)),
      tested_(std::move(p.tested)),
      bell_pending_(std::move(p.bell_pending)) {}

SpeakerButton::~SpeakerButton() { *alive_ = false; }

void SpeakerButton::test_audio(const BellPtr& bell) {
  // The stream plays one sound: a test asked for now would take the bell's place.
  if (bell_pending_ && bell_pending_()) {
    error_boxes_.info_later("Test Not Played",
                            "A bell is ringing, and its sound is still being read: the test was "
                            "not played, so that the bell is heard.\nPress 🔊 again once the bell "
                            "sounds.",
                            "test refused");
    return;
  }
  const std::string path = bell->audio_file();
  auto sound = std::make_shared<audio::SoundId>(0);
  // Whether the file is there is known only once it has been opened, away from this thread.
  const audio::PlayDone done = [this, bell, path, sound](const audio::PlayResult& result) {
    switch (result.kind) {
      case audio::PlayResult::Kind::missing:
        // Asked when no other box is open: it could end that box, or be ended by it.
        // Asked once for a file however often its button is pressed meanwhile.
        error_boxes_.show_later(
            [this, bell, path, looked_in = result.looked_in] {
              tk_.guarded("File Not Found", [&] {
                if (dialogs_.ask_yes_no("File Not Found",
                                        tk::elide(path) + " not found" +
                                            audio::looked_in_text(looked_in) +
                                            ".\nWould you like to upload it?",
                                        tk::Answer::yes)) {
                  upload_audio(bell);
                }
              });
            },
            "File Not Found " + path);
        return;
      case audio::PlayResult::Kind::failed:
        error_boxes_.sound_failed("Could not play audio: " + result.error, ui::ErrorBoxes::Sound::test);
        return;
      case audio::PlayResult::Kind::replaced:
        return;  // a later test, a bell or a stop came first
      case audio::PlayResult::Kind::started:
        if (tested_) tested_(bell->name(), path);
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
                                ui::ErrorBoxes::Sound::test);
    }
  };
  *sound = audio_.play_file(path, tk_.while_alive(alive_, "sound", done));
}

void SpeakerButton::end_audio_test() {
  if (test_audio_timer) timers_.cancel(*test_audio_timer);
  test_audio_timer.reset();
  test_sound_ = 0;
}

void SpeakerButton::bell_took_over_test() {
  if (test_sound_ == 0) return;
  end_audio_test();
  for (const tk::Widget& popup : test_popups_) {
    if (popup.exists()) popup.destroy();
  }
  test_popups_.clear();
}

void SpeakerButton::show_temp_message(const std::string& message) {
  tk::Widget popup = make("toplevel", root, {"-bg", palette::panel});
  tk_.call({"wm", "title", popup.path(), "Playing Audio"});
  tk_.call({"wm", "resizable", popup.path(), 0, 0});
  tk_.call({"wm", "transient", popup.path(), "."});
  make("label", popup,
       {"-text", message, "-font", font("Helvetica", 11), "-bg", palette::panel, "-fg",
        palette::text, "-padx", px(30), "-pady", px(20)})
      .pack();
  tk::Words stop_options{"-text", "⏹ Stop Now", "-font", font("Helvetica", 10, "bold"), "-bg",
                         palette::danger, "-fg", palette::text, "-cursor", "hand2", "-width", 15};
  const tk::Words ring = ui::focus_ring(scale_, palette::panel);
  stop_options.insert(stop_options.end(), ring.begin(), ring.end());
  tk::Widget stop = make("button", popup, stop_options);
  // Stop Now stops this test's sound only, and ends the test.
  const audio::SoundId sound = test_sound_;
  stop.on("-command", [this, popup, sound] {
    audio_.stop_sound(sound);
    if (sound != 0 && sound == test_sound_) end_audio_test();
    popup.destroy();
  });
  stop.pack({"-pady", scale_.pad(0, 20)});
  tk_.call({"update", "idletasks"});
  tk::place_window(tk_, popup.path(), px(350), px(150), tk::Place::centred);
  timers_.after(10000, [popup] {
    if (popup.exists()) popup.destroy();
  });
  test_popups_.erase(std::remove_if(test_popups_.begin(), test_popups_.end(),
                                    [](const tk::Widget& w) { return !w.exists(); }),
                     test_popups_.end());
  test_popups_.push_back(popup);
}

void SpeakerButton::upload_audio(const BellPtr& bell) {
  std::optional<std::string> chosen =
      dialogs_.open_file("Select audio file for " + bell->name(), ui::kAudioFileTypes,
                         sound_folders_.where_to_open());
  if (!chosen) return;
  sound_folders_.chosen(*chosen);
  const std::string path = *chosen;
  chosen_sound_.check_chosen_file(path, [this, bell, path] {
    bell->set_text(schedule::member::audio_file, path);
    const std::optional<std::string> failure = save_settings_().failure;
    show_new_file_(bell);
    if (failure) {
      ui::show_save_error(dialogs_,
                          "The new sound for '" + tk::elide(bell->name()) +
                              "' is in use now, but it was not saved: it will be lost when "
                              "Tolvane next starts.",
                          *failure);
      return;
    }
    dialogs_.show_info("Success", "Audio file updated!");
  });
}

}  // namespace console
