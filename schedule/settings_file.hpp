#pragma once
// The form of "bell_settings.json": the working schedule and the school name.
#include <optional>
#include <string>

#include "schedule/bell.hpp"

namespace schedule {

inline constexpr const char* kSettingsFileName = "bell_settings.json";
inline constexpr const char* kDefaultSchoolName = "Tolvane";
// Arrays and objects nested deeper than this make a file unreadable. A real file
// needs three levels; the limit keeps every recursive walk of a value (copy,
// comparison, writing) far from the end of the stack, whatever a file holds.
inline constexpr int kMaxSettingsDepth = 100;
// The member that says the bells were ringing when the file was last written: true from
// START to STOP, so that an end nobody chose (a log-out, a power cut) rings again at the
// next start.
inline constexpr const char* kRingingMember = "ringing";

// What a settings file held. A member the file lacks is left unset.
struct LoadedSettings {
  std::optional<Schedule> bells;
  std::optional<std::string> school_name;
  // Every other top-level member ("ringing" and any this program does not know), in the
  // order read; saves write them back after the two above, as they are.
  Json others = Json::object();
};

// The exact text written for a schedule and a school name, then the other members.
std::string serialize_settings(const Schedule& bells, const std::string& school_name,
                               const Json& others = Json::object());
// Reads settings text; throws std::runtime_error describing what is wrong,
// including nesting deeper than kMaxSettingsDepth.
LoadedSettings parse_settings(const std::string& text);
// Settings text with one top-level member set to value and every other byte as it was: its
// value replaced where the member stands, or the member added after the last one, on a line
// of its own. text must hold a JSON object; throws std::runtime_error when it does not.
std::string with_member(const std::string& text, const std::string& name, const Json& value);

}  // namespace schedule
