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

// What a settings file held. A member the file lacks is left unset.
struct LoadedSettings {
  std::optional<Schedule> bells;
  std::optional<std::string> school_name;
};

// The exact text written for a schedule and a school name.
std::string serialize_settings(const Schedule& bells, const std::string& school_name);
// Reads settings text; throws std::runtime_error describing what is wrong,
// including nesting deeper than kMaxSettingsDepth.
LoadedSettings parse_settings(const std::string& text);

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
  // Returns the text written.
  std::string save(const Schedule& bells, const std::string& school_name);
  std::filesystem::path unreadable_copy_path() const;

 private:
  void keep_unreadable_file() const;
  std::filesystem::path path_;
  bool keep_unreadable_ = false;
};

}  // namespace schedule
