#pragma once
// "bell_settings.json" on disk: its one reader and writer.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "schedule/bell.hpp"
#include "schedule/settings_file.hpp"
#include "store/file_writer.hpp"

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
// A settings file larger than this is not read (it is not one Tolvane wrote).
inline constexpr std::size_t kMaxSettingsBytes = 16u << 20;

class SettingsStore {
 public:
  enum class LoadStatus { missing, loaded, failed };
  struct LoadResult {
    LoadStatus status = LoadStatus::missing;
    schedule::LoadedSettings settings;
    std::string error;  // for failed: one line of valid UTF-8
    std::string plain;  // for failed: why, in the operator's words, a clause about "it"
  };

  explicit SettingsStore(std::filesystem::path path) : path_(std::move(path)) {}
  ~SettingsStore() { *alive_ = false; }
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;
  const std::filesystem::path& path() const { return path_; }

  // Every write from here on goes through writer's thread, so that a folder that stops
  // answering holds that thread, never the loop's. wait runs the event loop (the clock
  // and the bells go on) until its condition holds, and says whether it did (false: the
  // program is ending); a save waits so, at most for the writer's answer_ms, after which
  // it fails as not answering. late is told how such a write ended when it ends: what
  // was written ("the settings", "the record that the bells ring"), and why not (none:
  // it was written after all). Without a writer, writes run on the calling thread.
  using Wait = std::function<bool(const std::function<bool()>& done)>;
  using Late = std::function<void(const std::string& what, const std::optional<std::string>& failure)>;
  void write_through(FileWriter& writer, Wait wait, Late late);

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
  // The same, told to done (on the loop's thread; at once when nothing needs writing or
  // the record is refused) when the write has ended, or has not answered within the
  // writer's bound. Never waits.
  void record_ringing(bool ringing, std::function<void(const Written&)> done);
  // Whether the file as last loaded, saved or recorded says the bells were ringing:
  // its "ringing" member is true.
  bool ringing_recorded() const;

 private:
  void keep_unreadable_file() const;
  void write(const std::string& text);
  // Writes text: on this thread without a writer; through it otherwise, done told of the
  // first outcome (written, failed, or not answering) and late of the real one after a
  // not answering. on_written runs whenever the text is on the disk.
  void submit(const std::string& text, const std::string& what,
              std::function<void()> on_written,
              std::function<void(const std::optional<std::string>& failure)> done);
  // The text the file holds once every write asked for has ended well.
  std::string expected_text() const { return submitted_.value_or(text_.value_or("{}")); }
  std::filesystem::path path_;
  bool keep_unreadable_ = false;
  std::string unreadable_error_;     // why the last load failed, while keep_unreadable_
  std::optional<std::string> text_;  // the file's text as last loaded or written
  schedule::Json others_ = schedule::Json::object();  // its members other than the schedule and the name
  std::string saved_form_;  // the schedule and name as last loaded or saved, in the file's form
  std::optional<std::string> submitted_;  // the text of the last write asked for, while any is under way
  std::optional<bool> submitted_ringing_;  // what those writes say of the bells, when they say it
  bool expected_ringing() const;
  int under_way_ = 0;                     // writes asked for and not yet ended
  FileWriter* writer_ = nullptr;
  Wait wait_;
  Late late_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace store
