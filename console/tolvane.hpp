#pragma once
// The application object: owns the schedule, the run state, the audio player
// and the widgets that later actions change, and holds every action.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_output.hpp"
#include "console/counted_dialogs.hpp"
#include "console/error_boxes.hpp"
#include "console/sound_folders.hpp"
#include "console/timer_group.hpp"
#include "password/password_store.hpp"
#include "platform/removable_media.hpp"
#include "power/clock_sync.hpp"
#include "power/sleep_inhibitor.hpp"
#include "schedule/bell.hpp"
#include "schedule/clock.hpp"
#include "schedule/clock_jump.hpp"
#include "schedule/settings_file.hpp"
#include "schedule/timing.hpp"
#include "toolkit/dialogs.hpp"
#include "toolkit/interp.hpp"
#include "toolkit/row_stack.hpp"
#include "toolkit/timers.hpp"
#include "toolkit/widget.hpp"

namespace console {

class SettingsWindow;  // the open settings window's widgets and rows (editor/)

// What the application reaches the outside world through.
struct Services {
  tk::Interp& tk;
  schedule::Clock& clock;
  tk::Timers& timers;
  tk::Dialogs& dialogs;
  audio::AudioOutput& audio;
  power::SleepInhibitor& sleep;              // held from START to STOP
  power::ClockSyncCheck& clock_sync;         // asked at START
  std::filesystem::path settings_path;       // "bell_settings.json" beside the executable
  std::filesystem::path password_hash_path;  // "bell_password.hash" beside the executable
  // Where a USB stick is mounted now, or empty: where a sound's file dialog opens first.
  std::function<std::string()> removable_medium = platform::first_removable_medium;
};

// The "Missed Bells" box's text: the clock jumped from `from` to `to`, and these
// bells did not ring (each elided as the list elides, at most the first 20 and as
// many as the box shows, then how many more).
std::string missed_bells_text(const schedule::LocalTime& from, const schedule::LocalTime& to,
                              const std::vector<schedule::SkippedBell>& missed);
// The "Clock Not Synchronised" box's text, for a clock not kept in time; empty otherwise.
std::string clock_sync_text(power::ClockSync sync);
// How long after START a clock that is to be synchronised, and is not yet, is asked about
// again before the operator is told.
inline constexpr int kClockSyncGraceMs = 3 * 60 * 1000;

namespace palette {
inline constexpr const char* window = "#1e1e2e";
inline constexpr const char* panel = "#2d2d44";
inline constexpr const char* card = "#3d3d5c";
inline constexpr const char* row = "#4d4d6c";
inline constexpr const char* small_button = "#5d5d7c";
inline constexpr const char* headline = "#00d4ff";
inline constexpr const char* running = "#00ff88";
inline constexpr const char* confirm = "#00d98e";
inline constexpr const char* danger = "#ff6b6b";
inline constexpr const char* info = "#3498db";
inline constexpr const char* text = "#ffffff";
inline constexpr const char* next_row = "#5d6d7c";
}  // namespace palette

class Tolvane {
 public:
  explicit Tolvane(const Services& services);
  ~Tolvane();
  Tolvane(const Tolvane&) = delete;
  Tolvane& operator=(const Tolvane&) = delete;

  // Run controls and ringing.
  void start_system();
  void stop_system();
  void update_clock();
  void check_bells();
  void ring_bell(const schedule::BellPtr& bell);
  // Rings a bell found due at now; the guard takes now's minute, not a later reading.
  void ring_bell(const schedule::BellPtr& bell, const schedule::LocalTime& now);

  // Timing rules on the working schedule at the clock's present time.
  int get_current_bell_index() const;
  int get_next_bell_index() const;
  schedule::BellPtr get_next_bell() const;

  // Settings file.
  void load_settings();
  bool save_settings();
  // Records in the settings file whether the bells ring, so that an end nobody chose (a
  // log-out, a power cut, a crash) rings again at the next start; the reason when it could not.
  std::optional<std::string> record_ringing(bool ringing);
  // The one box saying that the record failed, and what follows at the next start.
  void show_ringing_not_recorded(bool ringing, const std::string& reason);
  // Writes the settings file and shows nothing: the failure's description, or
  // nothing when it was written.
  std::optional<std::string> write_settings();
  // The "Save Error" box of a save that failed while its change stays in use for
  // this run: in_use says so in a sentence, and the box adds why it failed.
  void show_save_error(const std::string& in_use, const std::string& error);

  // Schedule list.
  void refresh_bell_list();
  void animate_highlights();

  // Audio test and upload.
  void test_audio(const schedule::BellPtr& bell);
  void show_temp_message(const std::string& message);
  void upload_audio(const schedule::BellPtr& bell);

  // Factory reset: reset_system asks for the settings password when one is set,
  // then confirm_reset asks "Reset System" and resets.
  void reset_system();
  void confirm_reset();

  // Schedule editor.
  void show_notification(const std::string& message, const std::string& color = palette::info);
  void show_settings_window();
  void update_school_name();
  void add_bell_setting();
  // Takes what is typed in the settings window, saves, rebuilds the main list and
  // closes the window (when all that is typed can be taken); returns whether it saved.
  bool save_and_close(const tk::Widget& window);
  // Takes every field of the settings window as Update Name and the rows' Save
  // take them, without their notices; false (after the warning), taking nothing, when
  // the name is empty or a row's start or end time does not parse.
  bool take_typed_changes();
  // Whether anything is not yet in the file: text typed and not taken, or
  // changes in memory since the last load or save.
  bool has_unsaved_changes() const;
  // ✗ Close and the settings window's close button.
  void close_settings_window();
  // The main window's close button: asks first when anything is unsaved.
  void close_main_window();
  bool settings_window_open() const;
  void create_bell_editor(const tk::Widget& parent, const schedule::BellPtr& bell, int index);
  void rebuild_bell_editors();
  void update_bell_setting(const schedule::BellPtr& bell, const std::string& name,
                           const std::string& start_time, const std::string& end_time,
                           const std::string& bell_type);
  void change_audio_setting(const schedule::BellPtr& bell, const tk::Widget& label);
  void delete_bell_setting(int index);
  void open_settings();
  // Opens the password dialog; the right password closes it and runs granted. shut
  // says what stays shut while no usable password is set ("the settings cannot be opened").
  void ask_password(const std::string& shut, std::function<void()> granted);
  void check_password();

  // State, read by the actions above and by tests.
  schedule::Schedule default_bells;
  schedule::Schedule bells;
  std::string school_name = schedule::kDefaultSchoolName;
  bool running = false;
  // The ring guard: the minute (date and HH:MM) of the last ring; unset at
  // start and by factory reset.
  std::optional<schedule::RingMinute> last_ring_minute;
  std::optional<tk::Timers::Id> test_audio_timer;

  // Widgets that later actions change.
  tk::Widget root;
  tk::Widget title_label, clock_label, date_label, status_label, next_bell_label;
  tk::Widget start_btn, stop_btn, reset_btn, settings_btn;
  // The lists' rows are children of their canvas, each placed as its own item
  // (tk::RowStack), so bell_list_frame and bell_settings_frame are the canvases.
  tk::Widget bell_canvas, bell_list_frame;
  std::vector<tk::Widget> bell_frames;
  tk::Widget school_name_entry, bell_settings_frame;
  tk::Widget password_dialog, password_entry;
  tk::Widget password_notice;  // the dialog's word that no password is set, when none is

 private:
  void set_window_icon();
  // What START asks away from the loop: the sound output and the clock's
  // synchronisation. An answer is shown only while that START's run goes on.
  void ask_at_start();
  // Rings the latest bell a forward jump of the clock passed over, and names the
  // others, when the clock moved from last_check_ to now.
  void after_clock_jump(const schedule::LocalTime& now, bool due_now);
  // The wall clock at the last bell check, or at START.
  std::optional<schedule::LocalTime> last_check_;
  std::uint64_t runs_ = 0;  // STARTs so far
  void create_ui();
  void create_left_panel(const tk::Widget& main_area);
  void create_right_panel(const tk::Widget& main_area);
  // Gives back vertical padding of the left panel, in the order listed, while the
  // panel is shorter than its contents ask, so that nothing in it is cut.
  void squeeze_left_panel(const tk::Widget& left);
  struct Padding {
    tk::Widget widget;
    int before, after, least;  // pack -pady as built, and the least it may become
  };
  std::vector<Padding> left_paddings_;
  int left_squeeze_ = 0;  // pixels of padding given back now
  // False once the application is gone, for toolkit callbacks that may outlive it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  void keep_focus_in_password_dialog();
  // What the password dialog open now leads to, and what stays shut without a password.
  std::function<void()> password_granted_;
  std::string password_shut_;
  // The dialog's word that no password is set, with the path of the tolvane-passwd
  // beside this program.
  std::string no_password_text() const;
  // What the dialog says of a hash file that is missing, cannot be read or is damaged.
  std::string password_file_text(password::PasswordStore::State state, const std::string& why) const;
  std::string take_focus_command_;  // answers WM_TAKE_FOCUS while the password dialog is open
  void build_bell_row(const schedule::BellPtr& bell);
  void set_row_look(size_t row, const char* bg, const char* relief, int bd);
  tk::Widget make(std::string_view kind, const tk::Widget& parent, const tk::Words& options = {});
  void center_on_screen(const tk::Widget& window, int width, int height);
  // Sizes a top-level window width by height where the work area has room, else
  // to the work area, and keeps it, frame and all, wholly inside that area.
  void fit_on_screen(const tk::Widget& window, int width, int height);
  // Runs an action from a button, timer or key; a failure is reported, never thrown into
  // Tcl, and shown in an "Error" box. A cycle's failure is shown once until the cycle
  // has run through again; an operator's action's at every attempt.
  enum class Runs { on_demand, in_cycle };
  void guarded(const char* what, const std::function<void()>& action, Runs runs = Runs::on_demand);
  // The source ran through, or is an operator's new action: its next failure is
  // shown and written to standard error again.
  void forget_failure(const char* what);
  // A play's completion that runs only while this object lives, guarded as above.
  audio::PlayDone when_alive(std::function<void(const audio::PlayResult&)> fn);
  // The same for a chosen file's check.
  audio::CheckDone when_alive_check(std::function<void(const std::string&)> fn);
  // The sound of the test that owns test_audio_timer; 0 when no test is under way.
  audio::SoundId test_sound_ = 0;
  std::vector<tk::Widget> test_popups_;  // "Playing Audio" popups, some maybe closed
  // A test is over (by Stop Now or a bell): its auto-stop is cancelled.
  void end_audio_test();
  // A bell's sound has begun: no test plays now, and its popups close.
  void bell_took_over_test();
  // Reads and decodes a chosen file away from the loop, then gives it to take,
  // or refuses it in a box that says why; the bell keeps its file then.
  void check_chosen_file(const std::string& path, std::function<void()> take);
  // An open settings window's row of that bell shows the bell's sound file as it is now.
  void show_audio_file(const schedule::BellPtr& bell);

  tk::Interp& tk_;
  schedule::Clock& clock_;
  CountedDialogs dialogs_;
  audio::AudioOutput& audio_;
  power::SleepInhibitor& sleep_;
  power::ClockSyncCheck& clock_sync_;
  schedule::SettingsFile settings_file_;
  password::PasswordStore password_store_;
  TimerGroup timers_;
  ErrorBoxes error_boxes_{dialogs_, timers_};
  tk::RowStack bell_rows_;    // the main list
  SoundFolders sound_folders_;  // where the next sound's file dialog opens
  // The list's test buttons' commands, deleted with their rows at the next
  // rebuild: cheaper than a <Destroy> binding per row in a long list.
  std::vector<std::string> row_commands_;
  void delete_row_commands();
  // show_ringing_not_recorded in its turn, once no other box waits for its answer.
  void report_ringing_not_recorded(bool ringing, const std::string& reason);
  void raise_settings_window();
  // Destroys the open settings window, if any, while the application ends.
  void destroy_settings_window();
  // Asks whether to save before a window closes: yes, no or cancel, "no" too
  // when nothing is unsaved, and nothing when no answer may be acted on (a
  // box already open, this question included, or the program ended meanwhile).
  std::optional<tk::Answer> ask_to_save_before_closing();
  std::shared_ptr<SettingsWindow> settings_window_;  // the open settings window, if any
  std::string saved_form_;  // the settings as last loaded or saved, in the file's form
  std::string main_close_command_;
  // Rows marked by the last highlight cycle, so a cycle touches only what moved.
  int marked_current_ = -1;
  int marked_next_ = -1;
};

}  // namespace console
