#include "store/settings_store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/atomic_file.hpp"
#include "platform/utf8_text.hpp"

namespace store {

using platform::FileError;
using platform::Permissions;
using platform::printable_utf8;
using platform::read_whole_file;
using platform::remove_stale_temp_files;
using platform::write_file_atomically;
using schedule::Json;
using schedule::kRingingMember;
using schedule::parse_settings;
using schedule::Schedule;
using schedule::serialize_settings;
using schedule::with_member;

namespace {

// At most this many characters of a load error are quoted in the reason a box shows, which
// then still says what to do: the parser's message, whole for most files, can quote the
// rest of the file.
constexpr size_t kQuotedErrorChars = 300;

// The text (well-formed UTF-8) itself, or its first max_chars - 1 characters and "…".
std::string briefly(const std::string& text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == max_chars - 1) {
      size_t next = i + 1;
      while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
      return next == text.size() ? text : text.substr(0, i) + "\xE2\x80\xA6";
    }
  }
  return text;
}

}  // namespace

SettingsStore::LoadResult SettingsStore::load() {
  LoadResult result;
  std::error_code ec;
  bool present = std::filesystem::exists(std::filesystem::symlink_status(path_, ec));
  if (!present) return result;
  try {
    std::string text = read_whole_file(path_);
    result.settings = parse_settings(text);
    result.status = LoadStatus::loaded;
    text_ = std::move(text);
    others_ = result.settings.others;
  } catch (const std::exception& e) {
    result.status = LoadStatus::failed;
    // Parse errors quote the file's own bytes; the line printed must still be text.
    result.error = printable_utf8(e.what());
    keep_unreadable_ = true;
    unreadable_error_ = result.error;
  }
  return result;
}

std::filesystem::path SettingsStore::unreadable_copy_path() const {
  return path_.string() + ".unreadable";
}

void SettingsStore::keep_unreadable_file() const {
  std::error_code ec;
  struct stat st {};
  if (lstat(path_.c_str(), &st) != 0) return;  // nothing there to keep
  const std::filesystem::path keep = unreadable_copy_path();
  // A hard link keeps the unreadable file under a second name while the
  // original name is replaced atomically, as every save replaces it.
  std::filesystem::remove(keep, ec);
  if (link(path_.c_str(), keep.c_str()) == 0) return;
  // Where links are refused (a FAT or SMB folder; the kernel's protected hard
  // links on a file the operator does not own), a copy that shows no more of
  // it than the file itself did.
  try {
    write_file_atomically(keep, read_whole_file(path_), st.st_mode & 0666, Permissions::less_umask);
    return;
  } catch (const FileError&) {
  }
  // Not even readable by this user: the file itself is moved aside.
  if (rename(path_.c_str(), keep.c_str()) != 0) {
    throw FileError("Cannot keep the unreadable settings as " + keep.string() + ": " +
                    std::strerror(errno));
  }
}

void SettingsStore::write(const std::string& text) {
  remove_stale_temp_files(path_);
  write_file_atomically(path_, text, 0666, Permissions::less_umask);
  text_ = text;
}

void SettingsStore::take_as_saved(const Schedule& bells, const std::string& school_name) {
  saved_form_ = serialize_settings(bells, school_name);
}

bool SettingsStore::differs_from_saved(const Schedule& bells, const std::string& school_name) const {
  return serialize_settings(bells, school_name) != saved_form_;
}

Written SettingsStore::save(const Schedule& bells, const std::string& school_name,
                            std::optional<bool> ringing) {
  try {
    Json others = others_;
    if (ringing && ringing_recorded() != *ringing) others[kRingingMember] = *ringing;
    std::string text = serialize_settings(bells, school_name, others);
    if (keep_unreadable_) keep_unreadable_file();
    write(text);
    keep_unreadable_ = false;
    others_ = std::move(others);
    saved_form_ = serialize_settings(bells, school_name);
    return {std::nullopt, std::move(text)};
  } catch (const std::exception& e) {
    return {std::string(e.what()), {}};
  }
}

bool SettingsStore::ringing_recorded() const {
  const auto it = others_.find(kRingingMember);
  return it != others_.end() && it->is_boolean() && it->get<bool>();
}

Written SettingsStore::record_ringing(bool ringing) {
  if (ringing_recorded() == ringing) return {};
  // The unreadable file is the operator's to mend, or a save's to keep aside: not START's.
  if (keep_unreadable_) {
    return {"the settings file could not be read when Tolvane started (" +
                briefly(unreadable_error_, kQuotedErrorChars) +
                "), and Save All Changes in the settings window writes a new one",
            {}};
  }
  std::string text;
  try {
    text = with_member(text_.value_or("{}"), kRingingMember, ringing);
  } catch (const std::exception& e) {
    return {std::string("Cannot record the run state: ") + e.what(), {}};
  }
  try {
    write(text);
  } catch (const std::exception& e) {
    return {std::string(e.what()), {}};
  }
  others_[kRingingMember] = ringing;
  return {std::nullopt, std::move(text)};
}

}  // namespace store
