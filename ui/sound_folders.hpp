#pragma once
// Where the dialog that picks a bell's sound opens: where a USB stick is mounted, when
// one is (a school brings its sounds on one), else the folder the last sound was chosen
// from, else the folder Tolvane started in.
#include <filesystem>
#include <functional>
#include <string>

namespace ui {

class SoundFolders {
 public:
  // removable_medium: the folder of the first removable medium mounted now, or empty.
  SoundFolders(std::filesystem::path start_folder, std::function<std::string()> removable_medium);

  // The folder to open the dialog in now.
  std::string where_to_open() const;
  // A sound was chosen at this path: its folder is where the next dialog opens, when no
  // stick is mounted.
  void chosen(const std::string& path);
  // The folder Tolvane started in; empty when it could not be told.
  const std::filesystem::path& start_folder() const { return start_folder_; }

 private:
  std::filesystem::path start_folder_;
  std::function<std::string()> removable_medium_;
  std::filesystem::path last_chosen_;  // empty until a sound is chosen
};

// A bell's sound file as a settings row shows it: the file's name alone where the
// file is in the start folder (named without a folder, as the default sounds are, or
// with that folder), else the path as stored, so that a sound on a USB stick or in
// another folder shows where it is.
std::string shown_sound_path(const std::string& stored, const std::filesystem::path& start_folder);

}  // namespace ui
