#pragma once
// "bell_settings.json" on disk: its one reader and writer.
#include <filesystem>
#include <optional>
#include <string>

#include "schedule/bell.hpp"
#include "schedule/settings_file.hpp"

namespace store {

// How one write of the settings file ended. Every write answers with one, and never
// throws: a later version, writing on a thread of its own, hands the same answer to a
// callback on the loop.
struct [[nodiscard]] Written {
  std::optional<std::string> failure;  // why the file was not written; none when it was
  std::string text;                    // what was written; empty when nothing needed writing
  bool ok() const { return !failure; }
};

// The one object that reads and writes "bell_settings.json", and remembers what the
// file holds: its text as last read or written, its members other than the schedule
// and the name, whether an unreadable file waits to be kept aside, and the schedule
// and name as last loaded or saved, against which "unsaved changes" are told.
class SettingsStore {
 public:
  enum class LoadStatus { missing, loaded, failed };
  struct LoadResult {
    LoadStatus status = LoadStatus::missing;
    schedule::LoadedSettings settings;
    std::string error;  // for failed: one line of valid UTF-8
  };

  explicit SettingsStore(std::filesystem::path path) : path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }

  LoadResult load();
  // The schedule and name the program holds once a load has been applied (the file's,
  // or the defaults where it has none): what the file stands for until the next save.
  void take_as_saved(const schedule::Schedule& bells, const std::string& school_name);
  // Whether these differ from the schedule and name as last loaded or saved.
  bool differs_from_saved(const schedule::Schedule& bells, const std::string& school_name) const;

  // Writes the settings; a failure leaves the old file untouched.
  // After a load that failed, the unreadable file is first kept beside the new one:
  // linked, else copied, else moved aside, never lost.
  // Temporary files that earlier, interrupted saves left beside it are removed.
  // The members other than "bells" and "school_name" are written as last loaded, saved
  // or recorded; ringing, when given, is written in place of "ringing" where the file
  // says otherwise (a START or STOP whose record could not be written).
  Written save(const schedule::Schedule& bells, const std::string& school_name,
               std::optional<bool> ringing = std::nullopt);
  std::filesystem::path unreadable_copy_path() const;

  // Records whether the bells are ringing: the file as last loaded or saved (none yet: an
  // empty object), its "ringing" member alone set, every other byte as it was, so that no
  // change made since in memory is written. Nothing is written when the file says so
  // already. Fails with the reason when it cannot: the write failed, or the last load
  // failed and the unreadable file is left as it is.
  Written record_ringing(bool ringing);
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
  schedule::Json others_ = schedule::Json::object();  // its members other than the schedule and the name
  std::string saved_form_;  // the schedule and name as last loaded or saved, in the file's form
};

}  // namespace store
