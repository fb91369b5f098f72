#pragma once
// "bell_settings.json": the working schedule and the school name.
#include <filesystem>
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

class SettingsFile {
 public:
  enum class LoadStatus { missing, loaded, failed };
  struct LoadResult {
    LoadStatus status = LoadStatus::missing;
    LoadedSettings settings;
    std::string error;  // for failed: one line of valid UTF-8
  };

  explicit SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }

  LoadResult load();
  // Writes the settings; throws platform::FileError describing the failure, the old file untouched.
  // After a load that failed, the unreadable file is first kept beside the new one:
  // linked, else copied, else moved aside, never lost.
  // Temporary files that earlier, interrupted saves left beside it are removed.
  // The members other than "bells" and "school_name" are written as last loaded, saved
  // or recorded; ringing, when given, is written in place of "ringing" where the file
  // says otherwise (a START or STOP whose record could not be written). Returns the
  // text written.
  std::string save(const Schedule& bells, const std::string& school_name,
                   std::optional<bool> ringing = std::nullopt);
  std::filesystem::path unreadable_copy_path() const;

  // Records whether the bells are ringing: the file as last loaded or saved (none yet: an
  // empty object), its "ringing" member alone set, every other byte as it was, so that no
  // change made since in memory is written. Nothing is written when the file says so
  // already. Throws platform::FileError with the reason when it cannot: the write failed,
  // or the last load failed and the unreadable file is left as it is.
  void record_ringing(bool ringing);
  // Whether the file as last loaded, saved or recorded says the bells were ringing:
  // its "ringing" member is true.
  bool ringing_recorded() const;

 private:
  void keep_unreadable_file() const;
  void write(const std::string& text);
  std::filesystem::path path_;
  bool keep_unreadable_ = false;
  std::string unreadable_error_;     // why the last load failed, while keep_unreadable_
  std::optional<std::string> text_;  // the file's text as last loaded or written
  Json others_ = Json::object();     // its members other than the schedule and the name
};

}  // namespace schedule
