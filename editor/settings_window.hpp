#pragma once
// The settings window: the school name and an editor row per bell, Add New Bell, Save
// All Changes and Close, and what is typed there and not yet saved. One is open at a
// time; this object lives with the application and owns the open one's widgets.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/bell_checks.hpp"
#include "editor/notification.hpp"
#include "schedule/bell.hpp"
#include "store/settings_store.hpp"
#include "toolkit/dialogs.hpp"
#include "toolkit/interp.hpp"
#include "toolkit/scale.hpp"
#include "toolkit/row_stack.hpp"
#include "toolkit/widget.hpp"
#include "ui/chosen_sound.hpp"
#include "ui/counted_dialogs.hpp"
#include "ui/sound_folders.hpp"

namespace editor {

class SettingsWindow {
 public:
  struct Parts {
    tk::Interp& tk;
    ui::CountedDialogs& dialogs;
    Notices& notices;
    ui::ChosenSound& chosen_sound;
    ui::SoundFolders& sound_folders;  // where a row's file dialog opens
    store::SettingsStore& store;  // where the settings are saved
    const tk::Widget& root;       // the window's parent
    tk::Scale scale;              // its sizes are written in 96-dpi pixels
    schedule::Schedule& bells;    // the working schedule, edited in place
    std::string& school_name;
    const bool& running;          // whether the bells run, written with every save
    // The main window's header shows the school name as it is now.
    std::function<void()> show_school_name;
    // The main list shows the schedule as it is now (after Save All Changes).
    std::function<void()> show_schedule;
    // "📜 Bell Log": the log's window.
    std::function<void()> show_bell_log;
  };

  explicit SettingsWindow(Parts parts);
  // Destroys the open window, if any, while the application ends.
  ~SettingsWindow();
  SettingsWindow(const SettingsWindow&) = delete;
  SettingsWindow& operator=(const SettingsWindow&) = delete;

  // Opens the window, or brings the open one to the front.
  void show_settings_window();
  bool settings_window_open() const;
  void update_school_name();
  void add_bell_setting();
  // Takes what is typed in the window, saves, rebuilds the main list and closes the
  // window (when all that is typed can be taken); returns whether it saved.
  bool save_and_close(const tk::Widget& window);
  // Save All Changes of the open window, when one is open; otherwise the save alone.
  bool save_and_close_open_window();
  // Takes every field of the window as Update Name and the rows' Save take them,
  // without their notices; false (after the warning), taking nothing, when the name
  // is empty or a row's start or end time does not parse.
  bool take_typed_changes();
  // Whether anything is not yet in the file: text typed and not taken, or changes in
  // memory since the last load or save.
  bool has_unsaved_changes() const;
  // Asks whether to save before a window closes: yes, no or cancel, "no" too when
  // nothing is unsaved, and nothing when no answer may be acted on (a box already
  // open, this question included, or the program ended meanwhile).
  std::optional<tk::Answer> ask_to_save_before_closing();
  // ✗ Close, Escape and the window's close button.
  void close_settings_window();

  // The editor rows.
  void create_bell_editor(const tk::Widget& parent, const schedule::BellPtr& bell, int index);
  // Every row built afresh for the schedule as it is now, keeping what is typed in them.
  void rebuild_bell_editors();
  void update_bell_setting(const schedule::BellPtr& bell, const std::string& name,
                           const std::string& start_time, const std::string& end_time,
                           const std::string& bell_type);
  void change_audio_setting(const schedule::BellPtr& bell, const tk::Widget& label);
  void delete_bell_setting(int index);
  // The open window's row of that bell shows the bell's sound file as it is now.
  void show_audio_file(const schedule::BellPtr& bell);
  // A row's audio label shows this sound file (ui::shown_sound_path), cut to its room.
  void show_audio_text(const tk::Widget& label, const std::string& path);

  // The last window's name entry and list canvas, read by tests.
  tk::Widget school_name_entry, bell_settings_frame;

 private:
  // One open window: its name entry, its list canvas and the editor rows it shows,
  // dropped with the window, so that nothing outlives the widgets it names.
  struct Shown {
    // One editor row: the record it edits, the fields its Save reads, and its audio label.
    struct Row {
      schedule::BellPtr bell;
      tk::Widget name, start, end, type;
      tk::Widget audio;
      // Shows the record's start and end as stored, in place of the typed text they
      // were taken from ("8.30" becomes "08:30").
      void show_stored_times() const;
    };
    explicit Shown(tk::Widget window) : window(std::move(window)) {}
    bool exists() const { return window.exists(); }
    // The school name as Update Name takes it: the entry's text less surrounding white space.
    std::string typed_school_name() const;
    // Whether a field holds text that its button has not taken into the school
    // name or the row's record.
    bool has_untaken_text(const std::string& school_name) const;

    tk::Widget window;
    tk::Widget name_entry;
    tk::Widget canvas;  // the rows' list
    tk::RowStack row_stack;
    std::vector<Row> rows;  // in the order shown
  };

  void raise_settings_window();
  // The number the bell's row shows ("#4"), or its place in the schedule; 0 when neither.
  int shown_number(const schedule::BellPtr& bell) const;

  tk::Interp& tk_;
  ui::CountedDialogs& dialogs_;
  Notices& notices_;
  ui::ChosenSound& chosen_sound_;
  ui::SoundFolders& sound_folders_;
  // Writes the schedule and the name in memory, with how the bells run now.
  store::Written save_settings();

  store::SettingsStore& store_;
  const tk::Widget& root;
  const tk::Scale scale_;
  int px(int pixels) const { return scale_.px(pixels); }
  schedule::Schedule& bells;
  std::string& school_name;
  const bool& running_;
  std::function<void()> show_school_name_;
  std::function<void()> show_schedule_;
  std::function<void()> show_bell_log_;
  std::shared_ptr<Shown> settings_window_;  // the open window, if any
};

// The text less leading and trailing white space.
std::string trimmed(const std::string& text);


}  // namespace editor
