#include "schedule/settings_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/atomic_file.hpp"
#include "platform/utf8_text.hpp"

namespace schedule {

using platform::FileError;
using platform::Permissions;
using platform::printable_utf8;
using platform::read_whole_file;
using platform::remove_stale_temp_files;
using platform::write_file_atomically;

std::string serialize_settings(const Schedule& bells, const std::string& school_name) {
  Json root = Json::object();
  Json list = Json::array();
  for (const BellPtr& bell : bells) list.push_back(bell->members());
  root["bells"] = std::move(list);
  root["school_name"] = school_name;
  // Pure ASCII with \u escapes; anything malformed is replaced rather than lose the save.
  return root.dump(2, ' ', true, Json::error_handler_t::replace);
}

namespace {

// One pass over the text, before any value is built: counts open arrays and
// objects outside strings. Text that is not JSON is left for the parser to
// describe; this only has to see every bracket a parser would nest on.
void check_nesting_depth(const std::string& text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxSettingsDepth) {
        throw std::runtime_error("the settings are nested deeper than " +
                                 std::to_string(kMaxSettingsDepth) + " levels");
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
}

}  // namespace

LoadedSettings parse_settings(const std::string& text) {
  check_nesting_depth(text);
  Json root = Json::parse(text);
  if (!root.is_object()) throw std::runtime_error("the settings are not a JSON object");
  LoadedSettings out;
  if (auto it = root.find("bells"); it != root.end()) {
    if (!it->is_array()) throw std::runtime_error("\"bells\" is not a list");
    Schedule bells;
    for (const Json& item : *it) {
      if (!item.is_object()) throw std::runtime_error("an entry of \"bells\" is not an object");
      bells.push_back(std::make_shared<Bell>(item));
    }
    out.bells = std::move(bells);
  }
  if (auto it = root.find("school_name"); it != root.end()) {
    if (!it->is_string()) throw std::runtime_error("\"school_name\" is not text");
    out.school_name = it->get<std::string>();
  }
  return out;
}

SettingsFile::LoadResult SettingsFile::load() {
  LoadResult result;
  std::error_code ec;
  bool present = std::filesystem::exists(std::filesystem::symlink_status(path_, ec));
  if (!present) return result;
  try {
    result.settings = parse_settings(read_whole_file(path_));
    result.status = LoadStatus::loaded;
  } catch (const std::exception& e) {
    result.status = LoadStatus::failed;
    // Parse errors quote the file's own bytes; the line printed must still be text.
    result.error = printable_utf8(e.what());
    keep_unreadable_ = true;
  }
  return result;
}

std::filesystem::path SettingsFile::unreadable_copy_path() const {
  return path_.string() + ".unreadable";
}

void SettingsFile::keep_unreadable_file() const {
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

std::string SettingsFile::save(const Schedule& bells, const std::string& school_name) {
  std::string text = serialize_settings(bells, school_name);
  if (keep_unreadable_) keep_unreadable_file();
  remove_stale_temp_files(path_);
  write_file_atomically(path_, text, 0666, Permissions::less_umask);
  keep_unreadable_ = false;
  return text;
}

}  // namespace schedule
