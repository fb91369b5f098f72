#pragma once
// The bell record: an open, ordered set of named members, shared by identity
// between the schedule and every row that shows or edits it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace schedule {

using Json = nlohmann::ordered_json;

namespace member {
inline constexpr const char* name = "name";
inline constexpr const char* time = "time";
inline constexpr const char* end_time = "endTime";
inline constexpr const char* audio_file = "audioFile";
inline constexpr const char* type = "type";
inline constexpr const char* editable = "editable";
}  // namespace member

class Bell {
 public:
  // members must be a JSON object; it is kept whole, unknown members and order included.
  explicit Bell(Json members);
  Bell(std::string_view name, std::string_view time, std::string_view end_time,
       std::string_view audio_file, std::string_view type);

  // A known member's text; a missing or non-text member reads as empty text.
  std::string text(std::string_view member) const;
  bool has_text(std::string_view member) const;
  // Replaces (or appends, when missing) a member's value with text.
  void set_text(std::string_view member, std::string_view value);
  const Json& members() const { return members_; }

  std::string name() const { return text(member::name); }
  std::string time() const { return text(member::time); }
  std::string end_time() const { return text(member::end_time); }
  std::string audio_file() const { return text(member::audio_file); }
  std::string type() const { return text(member::type); }

 private:
  Json members_;
};

using BellPtr = std::shared_ptr<Bell>;
using Schedule = std::vector<BellPtr>;

// A fresh copy of the built-in 17-bell schedule; no record is shared between calls.
Schedule default_schedule();
// The default bell sound: what a new bell plays, and what a bell whose own sound
// cannot be played plays instead. Found as any sound named without a folder is.
inline constexpr const char* kDefaultBellSound = "bell.mp3";
// A fresh copy of the template that Add New Bell appends.
BellPtr new_bell();
// Copies every record, so the copy shares nothing with the original.
Schedule copy_schedule(const Schedule& bells);

// The seven type names, in the order the editor offers them.
const std::vector<std::string>& type_names();

}  // namespace schedule
