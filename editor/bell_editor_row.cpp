// One editor row per bell in the settings window; each button acts on the schedule at once.
#include <map>
#include <tuple>

#include "console/audio_file_types.hpp"
#include "console/tolvane.hpp"
#include "editor/settings_window.hpp"
#include "schedule/time_text.hpp"
#include "toolkit/text.hpp"

namespace console {

using schedule::BellPtr;
using tk::font;
using tk::Word;

namespace {

// The text after the last slash or backslash.
std::string last_component(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string field_problem(const char* field, const std::string& text) {
  if (schedule::parse_time_text(text)) return {};
  if (text.empty()) return std::string(field) + " is empty.";
  return std::string(field) + " '" + tk::elide(text) + "' is not a valid time.";
}

}  // namespace

std::string time_problem(const std::string& start_time, const std::string& end_time) {
  std::string problem = field_problem("Start time", start_time);
  return problem.empty() ? field_problem("End time", end_time) : problem;
}

void Tolvane::rebuild_bell_editors() {
  if (!settings_window_open()) return;
  SettingsWindow& settings = *settings_window_;
  // What is typed in a row, and not yet taken by its Save, stays with the row of the
  // same record.
  struct Typed {
    std::string name, start, end, type;
  };
  std::map<const schedule::Bell*, Typed> typed;
  for (const SettingsWindow::Row& row : settings.rows) {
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
  for (const SettingsWindow::Row& row : settings.rows) {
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
    const std::string shown_type =
        bell.has_text(schedule::member::type) ? bell.type() : std::string("period");
    if (kept->second.type != shown_type) row.type.call("set", {kept->second.type});
  }
  settings.row_stack.place(settings.canvas.children());
}

// The words of every editor row's options, made once per application and reused
// for every row, so that Tcl's lookups are kept with them (see tk::Word).
struct Tolvane::EditorWords {
  using Words = tk::Words;
  static Words with(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  Words row{"-bg", palette::card, "-relief", "raised", "-bd", 3};
  Words label{"-font", font("Helvetica", 10), "-bg", palette::card, "-fg", palette::text};
  Words entry{"-font", font("Helvetica", 10), "-bg", palette::row, "-fg", palette::text,
              "-insertbackground", palette::text, "-takefocus", tk::RowStack::takes_focus(),
              "-width"};
  Words button{"-font", font("Helvetica", 9, "bold"), "-fg", palette::text, "-cursor", "hand2",
               "-takefocus", tk::RowStack::takes_focus(), "-width", 8};
  Words number{"-font", font("Helvetica", 11, "bold"), "-fg", palette::headline, "-bg",
               palette::card, "-width", 4};
  Words type{"-values", types_list(), "-state", "readonly", "-width", 12, "-font",
             font("Helvetica", 9), "-takefocus", tk::RowStack::takes_focus()};
  Words audio{"-bg", palette::card, "-fg", "#aaaaaa", "-font", font("Helvetica", 9), "-width", 18,
              "-anchor", "w"};
  Words name_text{"-text", "Name:"}, start_text{"-text", "Start:"}, end_text{"-text", "End:"},
      type_text{"-text", "Type:"}, audio_text{"-text", "Audio:"};
  Words upload_text{"-text", "📁 Upload", "-bg", palette::small_button},
      save_text{"-text", "💾 Save", "-bg", palette::confirm},
      delete_text{"-text", "🗑 Delete", "-bg", palette::danger};
  Words weight_3{"grid", "columnconfigure", "", 3, "-weight", 1};
  Words weight_8{"grid", "columnconfigure", "", 8, "-weight", 1};
  // Grid cells, in the order they are made.
  Words at_number{"-row", 0, "-column", 0, "-rowspan", 2, "-padx", 8, "-pady", 8};
  Words at_name_label{"-row", 0, "-column", 1, "-sticky", "e", "-padx", 5, "-pady", 5};
  Words at_name{"-row", 0, "-column", 2, "-padx", 5, "-pady", 5, "-sticky", "ew"};
  Words at_start_label{"-row", 0, "-column", 3, "-sticky", "e", "-padx", 5};
  Words at_start{"-row", 0, "-column", 4, "-padx", 5, "-pady", 5};
  Words at_end_label{"-row", 0, "-column", 5, "-sticky", "e", "-padx", 5};
  Words at_end{"-row", 0, "-column", 6, "-padx", 5, "-pady", 5};
  Words at_type_label{"-row", 1, "-column", 1, "-sticky", "e", "-padx", 5};
  Words at_type{"-row", 1, "-column", 2, "-padx", 5, "-pady", 5, "-sticky", "w"};
  Words at_audio_label{"-row", 1, "-column", 3, "-sticky", "e", "-padx", 5};
  Words at_audio{"-row", 1, "-column", 4, "-columnspan", 2, "-padx", 5, "-pady", 5,
                 "-sticky", "w"};
  Words at_upload{"-row", 1, "-column", 6, "-padx", 2, "-pady", 5};
  Words at_save{"-row", 0, "-column", 7, "-padx", 5, "-pady", 2};
  Words at_delete{"-row", 1, "-column", 7, "-padx", 5, "-pady", 2};

  static Word types_list() {
    Words types;
    for (const std::string& t : schedule::type_names()) types.emplace_back(t);
    return Word::list(types);
  }
};

void Tolvane::create_bell_editor(const tk::Widget& parent, const BellPtr& bell, int index) {
  if (!editor_words_) editor_words_ = std::make_shared<EditorWords>();
  const EditorWords& w = *editor_words_;
  using Words = tk::Words;
  // Placed by the window's list once every row is built.
  tk::Widget row = make("frame", parent, w.row);
  for (Words weight : {w.weight_3, w.weight_8}) {
    weight[2] = Word(row.path());
    tk_.call(weight);
  }

  auto label = [&](const Words& text) {
    return make("label", row, EditorWords::with(text, w.label));
  };
  auto entry = [&](int width, const std::string& value) {
    tk::Widget e = make("entry", row, EditorWords::with(w.entry, {width}));
    e.call("insert", {0, value});
    return e;
  };
  auto button = [&](const Words& text) {
    return make("button", row, EditorWords::with(text, w.button));
  };

  make("label", row, EditorWords::with({"-text", "#" + std::to_string(index + 1)}, w.number))
      .grid(w.at_number);
  label(w.name_text).grid(w.at_name_label);
  tk::Widget name = entry(18, bell->name());
  name.grid(w.at_name);
  label(w.start_text).grid(w.at_start_label);
  tk::Widget start = entry(8, bell->time());
  start.grid(w.at_start);
  label(w.end_text).grid(w.at_end_label);
  tk::Widget end = entry(8, bell->end_time());
  end.grid(w.at_end);

  label(w.type_text).grid(w.at_type_label);
  tk::Widget type = make("ttk::combobox", row, w.type);
  type.call("set", {bell->has_text(schedule::member::type) ? bell->type() : std::string("period")});
  type.grid(w.at_type);
  label(w.audio_text).grid(w.at_audio_label);
  tk::Widget audio = make(
      "label", row,
      EditorWords::with({"-text", tk::elide(last_component(bell->audio_file()))}, w.audio));
  audio.grid(w.at_audio);

  tk::Widget upload = button(w.upload_text);
  upload.grid(w.at_upload);
  upload.on("-command", [this, bell, audio] {
    guarded("Upload", [&] { change_audio_setting(bell, audio); });
  });
  tk::Widget save = button(w.save_text);
  save.grid(w.at_save);
  save.on("-command", [this, bell, name, start, end, type] {
    guarded("Save", [&] {
      update_bell_setting(bell, name.call("get"), start.call("get"), end.call("get"),
                          type.call("get"));
    });
  });
  tk::Widget remove = button(w.delete_text);
  remove.grid(w.at_delete);
  remove.on("-command", [this, index] { guarded("Delete", [&] { delete_bell_setting(index); }); });
  if (settings_window_ && parent.path() == settings_window_->canvas.path()) {
    settings_window_->rows.push_back({bell, name, start, end, type});
  }
}

void Tolvane::update_bell_setting(const BellPtr& bell, const std::string& name,
                                  const std::string& start_time, const std::string& end_time,
                                  const std::string& bell_type) {
  // A time off the grammar would never ring: nothing of the row is taken.
  const std::string problem = time_problem(start_time, end_time);
  if (!problem.empty()) {
    dialogs_.show_warning("Warning", problem + "\n" + kTimeForm + "\nThe bell has not been changed.");
    return;
  }
  bell->set_text(schedule::member::name, name);
  bell->set_text(schedule::member::time, start_time);
  bell->set_text(schedule::member::end_time, end_time);
  bell->set_text(schedule::member::type, bell_type);
  show_notification("'" + tk::elide(name) + "' updated successfully!", palette::confirm);
}

void Tolvane::change_audio_setting(const BellPtr& bell, const tk::Widget& label) {
  std::optional<std::string> chosen = dialogs_.open_file("Select audio file", kAudioFileTypes);
  if (!chosen) return;
  const std::string path = *chosen;
  check_chosen_file(path, [this, bell, label, path] {
    bell->set_text(schedule::member::audio_file, path);
    if (label.exists()) label.configure({"-text", tk::elide(last_component(path))});
    show_notification("Audio file updated!", palette::confirm);
  });
}

void Tolvane::delete_bell_setting(int index) {
  // A reset or another settings window may have shortened the schedule since this row was built.
  if (index < 0 || static_cast<size_t>(index) >= bells.size()) {
    rebuild_bell_editors();
    return;
  }
  const std::string name = bells[static_cast<size_t>(index)]->name();
  if (!dialogs_.ask_yes_no("Confirm Delete", "Delete '" + name + "'?")) return;
  if (static_cast<size_t>(index) < bells.size()) bells.erase(bells.begin() + index);
  rebuild_bell_editors();
}

}  // namespace console
