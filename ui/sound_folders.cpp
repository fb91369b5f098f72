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

}  // namespace ui
