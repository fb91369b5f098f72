#pragma once
// The application object: the one object that makes the parts and wires them, and
// owns what they share, the schedule and the school name. Each part owns its own
// state (console/run.hpp, console/main_window.hpp, console/speaker_button.hpp,
// editor/settings_window.hpp, editor/password_gate.hpp, store/settings_store.hpp,
// ui/error_boxes.hpp); the actions below are the application's names for them.
#include <filesystem>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_output.hpp"
#include "console/main_window.hpp"
#include "console/run.hpp"
#include "console/speaker_button.hpp"
#include "editor/bell_log_window.hpp"
#include "editor/notification.hpp"
#include "editor/password_gate.hpp"
#include "editor/settings_window.hpp"
#include "platform/removable_media.hpp"
#include "schedule/bell.hpp"
#include "schedule/clock.hpp"
#include "schedule/settings_file.hpp"
#include "store/bell_log.hpp"
#include "store/file_writer.hpp"
#include "store/run_record.hpp"
#include "store/settings_store.hpp"
#include "system/clock_sync.hpp"
#include "system/sleep_inhibitor.hpp"
#include "toolkit/dialogs.hpp"
#include "toolkit/interp.hpp"
#include "toolkit/loop_post.hpp"
#include "toolkit/scale.hpp"
#include "toolkit/timer_group.hpp"
#include "toolkit/timers.hpp"
#include "toolkit/widget.hpp"
#include "ui/chosen_sound.hpp"
#include "ui/counted_dialogs.hpp"
#include "ui/error_boxes.hpp"
#include "ui/sound_folders.hpp"

namespace console {

// What the application reaches the outside world through.
struct Services {
  tk::Interp& tk;
  schedule::Clock& clock;
  tk::Timers& timers;
  tk::Dialogs& dialogs;
  audio::AudioOutput& audio;
  sys::SleepInhibitor& sleep;              // held from START to STOP
  sys::ClockSyncCheck& clock_sync;         // asked at START
  tk::LoopPost& loop;                      // where the reading threads answer
  store::FileWriter& writer;               // writes the program's own files off the loop
  // "bell_settings.json" beside the executable; the bell log and the record of the last
  // run are kept beside it.
  std::filesystem::path settings_path;
  std::filesystem::path password_hash_path;  // "bell_password.hash" beside the executable
  tk::Scale scale{};                         // the desktop's, adopted before any window is drawn
  // Where a USB stick is mounted now, or empty: where a sound's file dialog opens first.
  std::function<std::string()> removable_medium = platform::first_removable_medium;
  // Whether the settings file is written through writer too, and the way a save waits
  // for it with the loop running (store::SettingsStore::write_through); none: on the
  // loop's thread.
  store::FileWriter* settings_writer = nullptr;
  store::SettingsStore::Wait wait_for_write{};
};

// The box at the start when the settings file could not be read: why (a clause about
// "it"), what Tolvane shows and does instead, and where the file is kept.
std::string settings_not_read_text(const std::filesystem::path& path, const std::string& why);

class Tolvane {
 public:
  explicit Tolvane(const Services& services);
  ~Tolvane();
  Tolvane(const Tolvane&) = delete;
  Tolvane& operator=(const Tolvane&) = delete;

  // Run controls and ringing (the run).
  void start_system() { run_.start_system(); }
  void stop_system() { run_.stop_system(); }
  void update_clock() { run_.update_clock(); }
  void check_bells() { run_.check_bells(); }
  void ring_bell(const schedule::BellPtr& bell) { run_.ring_bell(bell); }
  int get_current_bell_index() const { return run_.get_current_bell_index(); }
  int get_next_bell_index() const { return run_.get_next_bell_index(); }
  schedule::BellPtr get_next_bell() const { return run_.get_next_bell(); }

  // The settings file (the store): read once, at construction.
  void load_settings();

  // Schedule list.
  void refresh_bell_list() { window_.refresh_bell_list(); }
  void animate_highlights() { run_.animate_highlights(); }

  // Audio test and upload (the speaker button).
  void test_audio(const schedule::BellPtr& bell) { speaker_.test_audio(bell); }
  void show_temp_message(const std::string& message) { speaker_.show_temp_message(message); }
  void upload_audio(const schedule::BellPtr& bell) { speaker_.upload_audio(bell); }

  // Factory reset: reset_system asks for the settings password when one is set,
  // then confirm_reset asks "Reset System" and resets.
  void reset_system();
  void confirm_reset();

  // Schedule editor (the notices, the settings window and the password gate).
  void show_notification(const std::string& message, const std::string& color = ui::palette::info) {
    notices_.show_notification(message, color);
  }
  void open_settings();
  void show_settings_window() { settings_.show_settings_window(); }
  bool settings_window_open() const { return settings_.settings_window_open(); }
  void update_school_name() { settings_.update_school_name(); }
  void add_bell_setting() { settings_.add_bell_setting(); }
  bool save_and_close(const tk::Widget& window) { return settings_.save_and_close(window); }
  bool take_typed_changes() { return settings_.take_typed_changes(); }
  bool has_unsaved_changes() const { return settings_.has_unsaved_changes(); }
  void close_settings_window() { settings_.close_settings_window(); }
  void create_bell_editor(const tk::Widget& parent, const schedule::BellPtr& bell, int index) {
    settings_.create_bell_editor(parent, bell, index);
  }
  void rebuild_bell_editors() { settings_.rebuild_bell_editors(); }
  void update_bell_setting(const schedule::BellPtr& bell, const std::string& name,
                           const std::string& start_time, const std::string& end_time,
                           const std::string& bell_type) {
    settings_.update_bell_setting(bell, name, start_time, end_time, bell_type);
  }
  void change_audio_setting(const schedule::BellPtr& bell, const tk::Widget& label) {
    settings_.change_audio_setting(bell, label);
  }
  void delete_bell_setting(int index) { settings_.delete_bell_setting(index); }
  void check_password() { gate_.check_password(); }
  // The main window's close button: asks first when the bells run or anything is unsaved.
  void close_main_window();

  // The bell log and the record of the last run.
  // "📜 Bell Log" of the settings window: the log's last days in a window of their own
  // (the one open brought to the front), read off the loop's thread.
  void show_bell_log();
  const store::BellLog& bell_log() const { return bell_log_; }
  const store::RunRecord& run_record() const { return run_record_; }
  // The record the last run left has been read (or given up on): the ring guard it held
  // is in force, and a start that resumes ringing has been armed.
  bool last_run_known() const { return last_run_known_; }

  // What the parts share.
  schedule::Schedule default_bells;
  schedule::Schedule bells;
  std::string school_name = schedule::kDefaultSchoolName;

 private:
  // Writes the schedule and the name in memory, with how the bells run now: the one
  // save of the operator's actions, each of which tells its own failure.
  store::Written save_settings();

  // The record of the last run has answered: its guard to the run, and the resumed
  // START when the settings file says the bells were ringing.
  void last_run_read(const store::RunRecordLoad& load);
  // The one box saying that the log (or the record beside it) is not being written.
  void files_not_written(const std::string& what, const std::string& why);

  tk::Interp& tk_;
  schedule::Clock& clock_;
  ui::CountedDialogs dialogs_;
  tk::TimerGroup timers_;
  audio::AudioOutput& audio_;
  store::SettingsStore store_;
  store::BellLog bell_log_;
  store::RunRecord run_record_;
  store::BellLogReader log_reader_;
  bool last_run_known_ = false;
  ui::ErrorBoxes error_boxes_{dialogs_, timers_};
  MainWindow window_;
  ui::ChosenSound chosen_sound_;
  ui::SoundFolders sound_folders_;  // where the next sound's file dialog opens
  editor::Notices notices_;
  Run run_;
  SpeakerButton speaker_;
  editor::PasswordGate gate_;
  editor::SettingsWindow settings_;
  std::shared_ptr<editor::BellLogWindow> log_window_;  // the open Bell Log window, if any
  const tk::Scale scale_;
  // False once the application is gone, for answers that may come after.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  // The parts' state, as the application's names for it, read by tests.
  const bool& running = run_.running;
  const std::optional<schedule::RingMinute>& last_ring_minute = run_.last_ring_minute;
  const std::optional<tk::Timers::Id>& test_audio_timer = speaker_.test_audio_timer;
  tk::Widget& root = window_.root;
  tk::Widget &title_label = window_.title_label, &clock_label = window_.clock_label,
             &date_label = window_.date_label, &status_label = window_.status_label,
             &next_bell_label = window_.next_bell_label;
  tk::Widget &start_btn = window_.start_btn, &stop_btn = window_.stop_btn,
             &reset_btn = window_.reset_btn, &settings_btn = window_.settings_btn;
  tk::Widget &bell_canvas = window_.bell_canvas, &bell_list_frame = window_.bell_list_frame;
  const std::vector<tk::Widget>& bell_frames = window_.bell_frames;
  tk::Widget &school_name_entry = settings_.school_name_entry,
             &bell_settings_frame = settings_.bell_settings_frame;
  tk::Widget &password_dialog = gate_.password_dialog, &password_entry = gate_.password_entry,
             &password_notice = gate_.password_notice;
};

}  // namespace console
