// One editor row per bell in the settings window; each button acts on the schedule at once.
#include "console/audio_file_types.hpp"
#include "console/tolvane.hpp"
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

}  // namespace

void Tolvane::rebuild_bell_editors() {
  if (!bell_settings_frame.exists()) return;
  editor_rows_.clear();
  for (size_t i = 0; i < bells.size(); ++i) {
    create_bell_editor(bell_settings_frame, bells[i], static_cast<int>(i));
  }
  editor_rows_.place(bell_settings_frame.children());
}

void Tolvane::create_bell_editor(const tk::Widget& parent, const BellPtr& bell, int index) {
  // Placed by the list (editor_rows_) once every row is built.
  tk::Widget row = make("frame", parent, {"-bg", palette::card, "-relief", "raised", "-bd", 3});
  tk_.call({"grid", "columnconfigure", row.path(), 3, "-weight", 1});
  tk_.call({"grid", "columnconfigure", row.path(), 8, "-weight", 1});

  auto label = [&](const char* text) {
    return make("label", row,
                {"-text", text, "-font", font("Helvetica", 10), "-bg", palette::card, "-fg",
                 palette::text});
  };
  auto entry = [&](int width, const std::string& value) {
    tk::Widget e = make("entry", row,
                        {"-font", font("Helvetica", 10), "-bg", palette::row, "-fg", palette::text,
                         "-insertbackground", palette::text, "-width", width});
    e.call("insert", {0, value});
    return e;
  };
  auto button = [&](const char* text, const char* bg) {
    return make("button", row,
                {"-text", text, "-bg", bg, "-font", font("Helvetica", 9, "bold"), "-fg",
                 palette::text, "-cursor", "hand2", "-width", 8});
  };

  make("label", row,
       {"-text", "#" + std::to_string(index + 1), "-font", font("Helvetica", 11, "bold"), "-fg",
        palette::headline, "-bg", palette::card, "-width", 4})
      .grid({"-row", 0, "-column", 0, "-rowspan", 2, "-padx", 8, "-pady", 8});
  label("Name:").grid({"-row", 0, "-column", 1, "-sticky", "e", "-padx", 5, "-pady", 5});
  tk::Widget name = entry(18, bell->name());
  name.grid({"-row", 0, "-column", 2, "-padx", 5, "-pady", 5, "-sticky", "ew"});
  label("Start:").grid({"-row", 0, "-column", 3, "-sticky", "e", "-padx", 5});
  tk::Widget start = entry(8, bell->time());
  start.grid({"-row", 0, "-column", 4, "-padx", 5, "-pady", 5});
  label("End:").grid({"-row", 0, "-column", 5, "-sticky", "e", "-padx", 5});
  tk::Widget end = entry(8, bell->end_time());
  end.grid({"-row", 0, "-column", 6, "-padx", 5, "-pady", 5});

  label("Type:").grid({"-row", 1, "-column", 1, "-sticky", "e", "-padx", 5});
  tk::Words types;
  for (const std::string& t : schedule::type_names()) types.emplace_back(t);
  tk::Widget type = make("ttk::combobox", row,
                         {"-values", Word::list(types), "-state", "readonly", "-width", 12,
                          "-font", font("Helvetica", 9)});
  type.call("set", {bell->has_text(schedule::member::type) ? bell->type() : std::string("period")});
  type.grid({"-row", 1, "-column", 2, "-padx", 5, "-pady", 5, "-sticky", "w"});
  label("Audio:").grid({"-row", 1, "-column", 3, "-sticky", "e", "-padx", 5});
  tk::Widget audio = make("label", row,
                          {"-text", tk::elide(last_component(bell->audio_file())), "-bg",
                           palette::card, "-fg", "#aaaaaa", "-font", font("Helvetica", 9), "-width",
                           18, "-anchor", "w"});
  audio.grid({"-row", 1, "-column", 4, "-columnspan", 2, "-padx", 5, "-pady", 5, "-sticky", "w"});

  tk::Widget upload = button("📁 Upload", palette::small_button);
  upload.grid({"-row", 1, "-column", 6, "-padx", 2, "-pady", 5});
  upload.on("-command", [this, bell, audio] {
    guarded("Upload", [&] { change_audio_setting(bell, audio); });
  });
  tk::Widget save = button("💾 Save", palette::confirm);
  save.grid({"-row", 0, "-column", 7, "-padx", 5, "-pady", 2});
  save.on("-command", [this, bell, name, start, end, type] {
    guarded("Save", [&] {
      update_bell_setting(bell, name.call("get"), start.call("get"), end.call("get"),
                          type.call("get"));
    });
  });
  tk::Widget remove = button("🗑 Delete", palette::danger);
  remove.grid({"-row", 1, "-column", 7, "-padx", 5, "-pady", 2});
  remove.on("-command", [this, index] { guarded("Delete", [&] { delete_bell_setting(index); }); });
}

void Tolvane::update_bell_setting(const BellPtr& bell, const std::string& name,
                                  const std::string& start_time, const std::string& end_time,
                                  const std::string& bell_type) {
  bell->set_text(schedule::member::name, name);
  bell->set_text(schedule::member::time, start_time);
  bell->set_text(schedule::member::end_time, end_time);
  bell->set_text(schedule::member::type, bell_type);
  show_notification("'" + tk::elide(name) + "' updated successfully!", palette::confirm);
}

void Tolvane::change_audio_setting(const BellPtr& bell, const tk::Widget& label) {
  std::optional<std::string> chosen = dialogs_.open_file("Select audio file", kAudioFileTypes);
  if (!chosen) return;
  bell->set_text(schedule::member::audio_file, *chosen);
  if (label.exists()) label.configure({"-text", tk::elide(last_component(*chosen))});
  show_notification("Audio file updated!", palette::confirm);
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
