#pragma once
// The choices of every open-file dialog that picks a bell's sound.
#include <vector>

#include "toolkit/dialogs.hpp"

namespace console {

inline const std::vector<tk::FileType> kAudioFileTypes = {{"MP3 files", "*.mp3"},
                                                           {"All files", "*.*"}};

}  // namespace console
