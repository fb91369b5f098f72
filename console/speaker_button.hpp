#pragma once
// A row's speaker button: the ten-second test of a bell's sound, with its "Playing
// Audio" popup and its auto-stop, and the upload of a replacement when the file is
// missing.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_output.hpp"
#include "schedule/bell.hpp"
#include "store/settings_store.hpp"
#include "toolkit/dialogs.hpp"
#include "toolkit/interp.hpp"
#include "toolkit/scale.hpp"
#include "toolkit/timer_group.hpp"
#include "toolkit/widget.hpp"
#include "ui/chosen_sound.hpp"
#include "ui/sound_folders.hpp"
#include "ui/error_boxes.hpp"

namespace console {

class SpeakerButton {
 public:
  struct Parts {
    tk::Interp& tk;
    tk::TimerGroup& timers;
    tk::Dialogs& dialogs;
    audio::AudioOutput& audio;
    ui::ErrorBoxes& boxes;
    ui::ChosenSound& chosen_sound;
    ui::SoundFolders& sound_folders;  // where the replacement's file dialog opens
    const tk::Widget& root;  // the popups' parent
    tk::Scale scale;         // the popups' sizes are written in 96-dpi pixels
    // Saves the settings as they are in memory.
    std::function<store::Written()> save_settings;
    // The lists show the bell's new sound file.
    std::function<void(const schedule::BellPtr&)> show_new_file;
    // A test's sound has begun: the bell log's line for it (the bell's name, its file).
    std::function<void(const std::string&, const std::string&)> tested;
    // A bell's sound has been asked for and has not started: a test would silence it.
    std::function<bool()> bell_pending;
  };

  explicit SpeakerButton(Parts parts);
  ~SpeakerButton();
  SpeakerButton(const SpeakerButton&) = delete;
  SpeakerButton& operator=(const SpeakerButton&) = delete;

  void test_audio(const schedule::BellPtr& bell);
  void show_temp_message(const std::string& message);
  void upload_audio(const schedule::BellPtr& bell);
  // A bell's sound has begun: no test plays now, and its popups close.
  void bell_took_over_test();

  // The pending ten-second auto-stop, read by tests.
  std::optional<tk::Timers::Id> test_audio_timer;

 private:
  // A test is over (by Stop Now or a bell): its auto-stop is cancelled.
  void end_audio_test();

  tk::Interp& tk_;
  tk::TimerGroup& timers_;
  tk::Dialogs& dialogs_;
  audio::AudioOutput& audio_;
  ui::ErrorBoxes& error_boxes_;
  ui::ChosenSound& chosen_sound_;
  ui::SoundFolders& sound_folders_;
  const tk::Widget& root;
  const tk::Scale scale_;
  int px(int pixels) const { return scale_.px(pixels); }
  std::function<store::Written()> save_settings_;
  std::function<void(const schedule::BellPtr&)> show_new_file_;
  std::function<void(const std::string&, const std::string&)> tested_;
  std::function<bool()> bell_pending_;
  // The sound of the test that owns test_audio_timer; 0 when no test is under way.
  audio::SoundId test_sound_ = 0;
  std::vector<tk::Widget> test_popups_;  // "Playing Audio" popups, some maybe closed
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace console
