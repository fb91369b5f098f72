#pragma once
// The choices of every open-file dialog that picks a bell's sound.
#include <vector>

#include "toolkit/dialogs.hpp"

namespace console {

// Every format the player plays, together first, then each alone.
inline const std::vector<tk::FileType> kAudioFileTypes = {
    {"Sound files", "*.mp3 *.wav *.ogg *.flac"}, {"MP3 files", "*.mp3"}, {"WAV files", "*.wav"},
    {"OGG files", "*.ogg"}, {"FLAC files", "*.flac"}, {"All files", "*.*"}};

}  // namespace console
