/*
 * Keeps a bell as one JSON object whose members are read and written as text by name, so members
 * unknown to this code survive from loading to saving. The settings reader builds bells from
 * parsed objects, and the writer puts members() back whole. Bells are held through shared
 * pointers, so an edit made through one holder shows in all the others; copy_schedule gives
 * independent records.
 */
#include "schedule/bell.hpp"

#include <stdexcept>

namespace schedule {

Bell::Bell(Json members) : members_(std::move(members)) {
  // Without this check a list or number would be accepted here and fail only later, when set_text
  // indexes it by name.
  if (!members_.is_object()) throw std::invalid_argument("a bell must be a JSON object");
}

Bell::Bell(std::string_view name, std::string_view time, std::string_view end_time,
           std::string_view audio_file, std::string_view type)
    : members_(Json::object()) {
  // The JSON type keeps insertion order, so these assignments also fix the order in which the
  // members are written to the file.
  members_[member::name] = name;
  members_[member::time] = time;
  members_[member::end_time] = end_time;
  members_[member::audio_file] = audio_file;
  members_[member::type] = type;
  members_[member::editable] = true;
}

std::string Bell::text(std::string_view key) const {
  auto it = members_.find(key);
  // A number or null under the key reads as empty here, where get would throw; has_text tells such
  // a member from one that really holds empty text.
  if (it == members_.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

bool Bell::has_text(std::string_view key) const {
  auto it = members_.find(key);
  return it != members_.end() && it->is_string();
}

void Bell::set_text(std::string_view key, std::string_view value) {
  // An existing member keeps its place in the order, and whatever type it had becomes text; a new
  // one goes to the end.
  members_[std::string(key)] = std::string(value);
}

Schedule default_schedule() {
  struct Row {
    const char *name, *time, *end, *audio, *type;
  };
  static const Row rows[] = {
      {"Alert Bell Start", "07:27", "07:29", "alert.mp3", "alert"},
      {"Worship Start", "07:30", "07:43", "worship.mp3", "worship"},
      {"School Theme", "07:43", "07:45", "songs.mp3", "song"},
      {"Period 1", "07:50", "08:25", "period1.mp3", "period"},
      {"register", "08:25", "08:30", "register.mp3", "register"},
      {"Period 2", "08:30", "09:10", "period2.mp3", "period"},
      {"Period 3", "09:10", "09:50", "period3.mp3", "period"},
      {"Period 4", "09:50", "10:30", "period4.mp3", "period"},
      {"Interval Break", "10:30", "10:48", "interval.mp3", "interval"},
      {"Meditation", "10:48", "10:50", "relax.mp3", "song"},
      {"Period 5", "10:50", "11:30", "period5.mp3", "period"},
      {"Period 6", "11:30", "12:10", "period6.mp3", "period"},
      {"Period 7", "12:10", "12:50", "period7.mp3", "period"},
      {"Period 8", "12:50", "13:28", "period8.mp3", "period"},
      {"Alert Bell 2", "13:28", "13:30", "alert2.mp3", "alert"},
      {"Worship End", "13:30", "13:33", "worship_end.mp3", "worship"},
      {"End Bell", "13:33", "13:34", "end.mp3", "end"},
  };
  Schedule bells;
  bells.reserve(std::size(rows));
  for (const Row& r : rows) {
    bells.push_back(std::make_shared<Bell>(r.name, r.time, r.end, r.audio, r.type));
  }
  return bells;
}

BellPtr new_bell() { return std::make_shared<Bell>("New Bell", "12:00", "12:05", kDefaultBellSound, "period"); }

Schedule copy_schedule(const Schedule& bells) {
  Schedule copy;
  copy.reserve(bells.size());
  // Copying the pointer instead would leave both schedules editing the same bell.
  for (const BellPtr& b : bells) copy.push_back(std::make_shared<Bell>(*b));
  return copy;
}

const std::vector<std::string>& type_names() {
  static const std::vector<std::string> names = {"alert",    "worship",  "song", "period",
                                                 "register", "interval", "end"};
  return names;
}

}  // namespace schedule
