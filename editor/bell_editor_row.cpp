// One editor row per bell in the settings window; each button acts on the schedule at once.
#include <map>
#include <tuple>
#include <utility>

#include "editor/settings_window.hpp"
#include "toolkit/fit_text.hpp"
#include "toolkit/text.hpp"
#include "ui/focus_ring.hpp"
#include "ui/palette.hpp"
#include "ui/save_error.hpp"
#include "ui/sound_files.hpp"

namespace editor {

using schedule::BellPtr;
using tk::font;
using tk::make;
using tk::Word;
namespace palette = ui::palette;

// Works from the record, not from what was typed, so update_bell_setting calls it only after the
// new times are set. A field can then change under the user's eyes to its stored HH:MM form.
void SettingsWindow::Shown::Row::show_stored_times() const {
  for (const auto& [entry, stored] : {std::pair{start, bell->time()}, std::pair{end, bell->end_time()}}) {
    // A field that already shows the stored text is left alone, because delete and insert would
    // move its insertion cursor and drop a selection.
    if (!entry.exists() || entry.call("get") == stored) continue;
    entry.call("delete", {0, "end"});
    entry.call("insert", {0, stored});
  }
}

// Rebuilds the rows from the schedule in three passes: read what the old rows hold, make new rows
// in the order of bells, then put unsaved text back. The reading has to come first, since clearing
// the rows discards the fields it reads. Every change of positions in bells needs this call,
// because a row's number and its Delete button carry the index it was built with.
void SettingsWindow::rebuild_bell_editors() {
  if (!settings_window_open()) return;
  Shown& settings = *settings_window_;
  // What is typed in a row, and not yet taken by its Save, stays with the row of the
  // same record.
  struct Typed {
    std::string name, start, end, type;
  };
  // Keyed by the record's address, so text follows its bell when the bell moves from, say, #4 to
  // #3. The address is only compared here, never followed.
  std::map<const schedule::Bell*, Typed> typed;
  for (const Shown::Row& row : settings.rows) {
    if (!row.name.exists()) continue;
    typed[row.bell.get()] = {row.name.call("get"), row.start.call("get"), row.end.call("get"),
                             row.type.call("get")};
  }
  settings.row_stack.clear();
  settings.rows.clear();
  settings.rows.reserve(bells.size());
  for (size_t i = 0; i < bells.size(); ++i) {
    create_bell_editor(settings.canvas, bells[i], static_cast<int>(i));
  }
  // Text of a bell that has left the schedule finds no row here and is dropped; a newly added bell
  // has no kept text and keeps its record's values.
  for (const Shown::Row& row : settings.rows) {
    auto kept = typed.find(row.bell.get());
    if (kept == typed.end()) continue;
    // The new row shows its record; only what differs from that is put back.
    const schedule::Bell& bell = *row.bell;
    for (const auto& [entry, text, shown] :
         {std::tuple{row.name, kept->second.name, bell.name()},
          std::tuple{row.start, kept->second.start, bell.time()},
          std::tuple{row.end, kept->second.end, bell.end_time()}}) {
      if (text == shown) continue;
      entry.call("delete", {0, "end"});
      entry.call("insert", {0, text});
    }
    // The same fallback as create_bell_editor puts in the combobox, so an untouched row of a bell
    // without a type compares equal.
    const std::string shown_type =
        bell.has_text(schedule::member::type) ? bell.type() : std::string("period");
    // The combobox is readonly, a state in which its insert and delete do nothing, so the kept
    // type goes back through set.
    if (kept->second.type != shown_type) row.type.call("set", {kept->second.type});
  }
  // Has to follow the creation loop, as it is given the canvas's children as they stand at this
  // moment.
  settings.row_stack.place(settings.canvas.children());
}

namespace {

// The first list is taken by value, so a shared list such as ring can be used for many widgets
// unchanged. Tk applies options from left to right, so an option repeated in b would win.
tk::Words with(tk::Words a, const tk::Words& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Word types_list() {
  tk::Words types;
  for (const std::string& t : schedule::type_names()) types.emplace_back(t);
  return Word::list(types);
}

}  // namespace

// Builds one bell's widgets, fills them from the record and ties the three buttons to their
// handlers. Upload and Save hold the bell itself and so still reach the right record after
// positions shift; Delete holds only the index.
void SettingsWindow::create_bell_editor(const tk::Widget& parent, const BellPtr& bell, int index) {
  using Words = tk::Words;
  // Placed by the window's list once every row is built.
  tk::Widget row =
      make("frame", parent, {"-bg", palette::card, "-relief", "raised", "-bd", scale_.border(3)});
  // Column 8 holds no widget: the row's spare width is shared between the space before "Start:"
  // and the empty right edge, and the fields keep their places beside the buttons.
  for (int column : {3, 8}) tk_.call({"grid", "columnconfigure", row.path(), column, "-weight", 1});

  auto label = [&](const char* text) {
    return make("label", row,
                {"-text", text, "-font", font("Helvetica", 10), "-bg", palette::card, "-fg",
                 palette::text});
  };
  const Words ring = ui::focus_ring(scale_, palette::card);
  auto entry = [&](int width, const std::string& value) {
    tk::Widget e = make("entry", row,
                        with({"-font", font("Helvetica", 10), "-bg", palette::row, "-fg",
                              palette::text, "-insertbackground", palette::text, "-takefocus",
                              tk::RowStack::takes_focus(), "-width", width},
                             ring));
    e.call("insert", {0, value});
    return e;
  };
  auto button = [&](const Words& text) {
    return make("button", row,
                with(with(text, {"-font", font("Helvetica", 9, "bold"), "-fg", palette::text,
                                 "-cursor", "hand2", "-takefocus", tk::RowStack::takes_focus(),
                                 "-width", 8}),
                     ring));
  };

  make("label", row,
       {"-text", "#" + std::to_string(index + 1), "-font", font("Helvetica", 11, "bold"), "-fg",
        palette::headline, "-bg", palette::card, "-width", 4})
      .grid({"-row", 0, "-column", 0, "-rowspan", 2, "-padx", px(8), "-pady", px(8)});
  label("Name:").grid({"-row", 0, "-column", 1, "-sticky", "e", "-padx", px(5), "-pady", px(5)});
  tk::Widget name = entry(18, bell->name());
  name.grid({"-row", 0, "-column", 2, "-padx", px(5), "-pady", px(5), "-sticky", "ew"});
  label("Start:").grid({"-row", 0, "-column", 3, "-sticky", "e", "-padx", px(5)});
  tk::Widget start = entry(8, bell->time());
  start.grid({"-row", 0, "-column", 4, "-padx", px(5), "-pady", px(5)});
  label("End:").grid({"-row", 0, "-column", 5, "-sticky", "e", "-padx", px(5)});
  tk::Widget end = entry(8, bell->end_time());
  end.grid({"-row", 0, "-column", 6, "-padx", px(5), "-pady", px(5)});

  label("Type:").grid({"-row", 1, "-column", 1, "-sticky", "e", "-padx", px(5)});
  tk::Widget type = make("ttk::combobox", row,
                         {"-values", types_list(), "-state", "readonly", "-width", 12, "-font",
                          font("Helvetica", 9), "-takefocus", tk::RowStack::takes_focus()});
  // A bell without a type shows "period", and since Save stores what the combobox shows, saving
  // such a row writes "period" into the record.
  type.call("set", {bell->has_text(schedule::member::type) ? bell->type() : std::string("period")});
  type.grid({"-row", 1, "-column", 2, "-padx", px(5), "-pady", px(5), "-sticky", "w"});
  label("Audio:").grid({"-row", 1, "-column", 3, "-sticky", "e", "-padx", px(5)});
  tk::Widget audio = make("label", row,
                          {"-bg", palette::card, "-fg", "#aaaaaa", "-font", font("Helvetica", 9),
                           "-width", 18, "-anchor", "w"});
  // The text is fitted to this label, so the label is made with its font and width first.
  show_audio_text(audio, bell->audio_file());
  audio.grid({"-row", 1, "-column", 4, "-columnspan", 2, "-padx", px(5), "-pady", px(5), "-sticky",
              "w"});

  tk::Widget upload = button({"-text", "📁 Upload", "-bg", palette::small_button});
  upload.grid({"-row", 1, "-column", 6, "-padx", px(2), "-pady", px(5)});
  upload.on("-command", [this, bell, audio] {
    tk_.guarded("Upload", [&] { change_audio_setting(bell, audio); });
  });
  tk::Widget save = button({"-text", "💾 Save", "-bg", palette::confirm});
  save.grid({"-row", 0, "-column", 7, "-padx", px(5), "-pady", px(2)});
  // The lambda keeps the widgets, not their text: the fields are read when the button is pressed.
  save.on("-command", [this, bell, name, start, end, type] {
    tk_.guarded("Save", [&] {
      update_bell_setting(bell, name.call("get"), start.call("get"), end.call("get"),
                          type.call("get"));
    });
  });
  tk::Widget remove = button({"-text", "🗑 Delete", "-bg", palette::danger});
  remove.grid({"-row", 1, "-column", 7, "-padx", px(5), "-pady", px(2)});
  // The index is fixed when the row is built. After the bell at index 1 is deleted, the one at
  // index 2 moves to 1 while its old button would still pass 2, hence the rebuild after a delete.
  remove.on("-command", [this, index] { tk_.guarded("Delete", [&] { delete_bell_setting(index); }); });
  // Only a row in the open window's canvas is recorded. A row made under another parent has
  // working buttons but is not found by shown_number, show_audio_file or a rebuild.
  if (settings_window_ && parent.path() == settings_window_->canvas.path()) {
    settings_window_->rows.push_back({bell, name, start, end, type, audio});
  }
}

// The rows are searched first so that a warning names the number on screen, even where the
// schedule has changed since they were built. The position in bells is the second choice, and 0
// means the bell is in neither.
int SettingsWindow::shown_number(const BellPtr& bell) const {
  if (settings_window_open()) {
    const std::vector<Shown::Row>& rows = settings_window_->rows;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].bell == bell) return static_cast<int>(i + 1);
    }
  }
  for (size_t i = 0; i < bells.size(); ++i) {
    if (bells[i] == bell) return static_cast<int>(i + 1);
  }
  return 0;
}

// Runs in a fixed order: check everything, change the record, refresh the row, write the file. A
// refused row leaves the record untouched, while a failed write does not undo the change in
// memory.
void SettingsWindow::update_bell_setting(const BellPtr& bell, const std::string& name,
                                         const std::string& start_time, const std::string& end_time,
                                         const std::string& bell_type) {
  // A time that cannot be read, an end before the start, or a start in another bell's
  // minute would never ring or show: nothing of the row is taken. The other bells are
  // checked as the schedule holds them.
  std::vector<TypedBell> typed;
  typed.reserve(bells.size() + 1);
  bool listed = false;
  for (size_t i = 0; i < bells.size(); ++i) {
    if (bells[i] == bell) {
      // The edited bell goes in with its typed values and stays checked. With start 08:28 and end
      // 07:29 it yields "End time '07:29' is before start time '08:28'." and the save stops.
      typed.push_back({shown_number(bell), name, start_time, end_time});
      listed = true;
    } else {
      // Passed as not checked, so a fault in another bell's own times cannot block this row; only
      // a shared start minute can.
      typed.push_back({static_cast<int>(i + 1), bells[i]->name(), bells[i]->time(),
                       bells[i]->end_time(), false});
    }
  }
  // A bell that is no longer in the schedule still has its typed times checked, against all the
  // bells that are.
  if (!listed) typed.push_back({shown_number(bell), name, start_time, end_time});
  const BellProblems problems = bell_problems(typed, false);
  if (!problems.empty()) {
    dialogs_.show_warning("Warning", bell_problems_text(problems, "The bell has not been changed."));
    return;
  }
  bell->set_text(schedule::member::name, name);
  // stored_time hands back unreadable text as it is, so these lines rely on the check above having
  // passed.
  bell->set_text(schedule::member::time, stored_time(start_time));
  bell->set_text(schedule::member::end_time, stored_time(end_time));
  bell->set_text(schedule::member::type, bell_type);
  if (settings_window_open()) {
    for (const Shown::Row& row : settings_window_->rows) {
      if (row.bell == bell) row.show_stored_times();
    }
  }
  // Written at once, as every other save is: what the notice calls saved is in the file.
  if (const std::optional<std::string> failure = save_settings().failure) {
    ui::show_save_error(dialogs_,
                        "'" + tk::elide(name) +
                            "' is changed and in use now, but it was not saved: the change "
                            "will be lost when Tolvane next starts.",
                        *failure);
    // Leaves before the success notice, which would contradict the error just shown.
    return;
  }
  notices_.show_notification("'" + tk::elide(name) + "' updated successfully!", palette::confirm);
}

// The record changes only inside the callback handed to check_chosen_file; a cancelled dialog
// changes nothing.
void SettingsWindow::change_audio_setting(const BellPtr& bell, const tk::Widget& label) {
  std::optional<std::string> chosen =
      dialogs_.open_file("Select audio file", ui::kAudioFileTypes, sound_folders_.where_to_open());
  if (!chosen) return;
  sound_folders_.chosen(*chosen);
  const std::string path = *chosen;
  // Everything is captured by value, because the rows, and the label with them, may be gone by the
  // time the callback runs.
  chosen_sound_.check_chosen_file(path, [this, bell, label, path] {
    bell->set_text(schedule::member::audio_file, path);
    if (label.exists()) show_audio_text(label, path);
    // Finds the bell's present row by its record, for when the label that was clicked no longer
    // exists.
    show_audio_file(bell);
    if (const std::optional<std::string> failure = save_settings().failure) {
      ui::show_save_error(dialogs_,
                          "The new sound for '" + tk::elide(bell->name()) +
                              "' is in use now, but it was not saved: it will be lost when "
                              "Tolvane next starts.",
                          *failure);
      return;
    }
    notices_.show_notification("Audio file updated!", palette::confirm);
  });
}

// Only the displayed text is shortened; the record keeps the whole path.
void SettingsWindow::show_audio_text(const tk::Widget& label, const std::string& path) {
  // Cut to the label's room with "…", never run under the Upload button beside it.
  label.configure(
      {"-text", tk::elided_to_room(label, ui::shown_sound_path(path, sound_folders_.start_folder()))});
}

void SettingsWindow::show_audio_file(const BellPtr& bell) {
  // The rows may have been rebuilt (a delete, an add) while a chosen file was checked.
  if (!settings_window_open()) return;
  for (const Shown::Row& row : settings_window_->rows) {
    if (row.bell == bell && row.audio.exists()) show_audio_text(row.audio, bell->audio_file());
  }
}

// The index is checked twice, before the question and after it, and a stale one leads to a rebuild
// instead of a delete.
void SettingsWindow::delete_bell_setting(int index) {
  // A reset or another settings window may have shortened the schedule since this row was built.
  if (index < 0 || static_cast<size_t>(index) >= bells.size()) {
    rebuild_bell_editors();
    return;
  }
  // The bell is held across the question to be compared afterwards, and its name is copied for the
  // messages.
  const BellPtr bell = bells[static_cast<size_t>(index)];
  const std::string name = bell->name();
  if (!dialogs_.ask_yes_no("Confirm Delete", "Delete '" + name + "'?", tk::Answer::yes)) return;
  // The question waited in a loop of its own: the schedule may have changed meanwhile.
  if (static_cast<size_t>(index) >= bells.size() || bells[static_cast<size_t>(index)] != bell) {
    rebuild_bell_editors();
    return;
  }
  bells.erase(bells.begin() + index);
  // Comes before the save, so the list already matches the schedule in memory if the error dialog
  // opens. Unsaved text in the other rows survives.
  rebuild_bell_editors();
  if (const std::optional<std::string> failure = save_settings().failure) {
    ui::show_save_error(dialogs_,
                        "'" + tk::elide(name) +
                            "' is taken out of the schedule now, but that was not saved: it "
                            "will be back when Tolvane next starts.",
                        *failure);
  }
}

}  // namespace editor
