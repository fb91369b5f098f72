#include "ui/sound_folders.hpp"

#include <system_error>
#include <utility>

namespace ui {

SoundFolders::SoundFolders(std::filesystem::path start_folder,
                           std::function<std::string()> removable_medium)
    : start_folder_(std::move(start_folder)), removable_medium_(std::move(removable_medium)) {}

std::string SoundFolders::where_to_open() const {
  if (removable_medium_) {
    const std::string medium = removable_medium_();
    if (!medium.empty()) return medium;
  }
  // The last folder may have gone with the stick it was on.
  std::error_code ec;
  if (!last_chosen_.empty() && std::filesystem::is_directory(last_chosen_, ec)) {
    return last_chosen_.string();
  }
  return start_folder_.string();
}

void SoundFolders::chosen(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.is_absolute()) last_chosen_ = folder;
}

std::string shown_sound_path(const std::string& stored, const std::filesystem::path& start_folder) {
  // The name as a settings file written elsewhere may hold it, after a backslash too.
  const size_t cut = stored.find_last_of("/\\");
  const std::string name = cut == std::string::npos ? stored : stored.substr(cut + 1);
  const std::filesystem::path path(stored);
  if (!path.has_parent_path()) return name;  // a name alone, found as the default sounds are
  if (start_folder.empty() || name.empty()) return stored;
  const std::filesystem::path whole = path.is_absolute() ? path : start_folder / path;
  if (whole.lexically_normal().parent_path() != start_folder.lexically_normal()) return stored;
  return name;
}

}  // namespace ui
