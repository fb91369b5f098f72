#pragma once
// The choices of every open-file dialog that picks a bell's sound.
#include <vector>

#include "toolkit/dialogs.hpp"

namespace ui {

// Every format the player plays, together first, then each alone. Tk's dialog matches
// names case for case, and a stick written on another computer often holds "BELL.MP3":
// each extension is listed in both cases (Tk shows the patterns beside each label).
// "All files" is "*": "*.*" would hide names with no extension at all.
inline const std::vector<tk::FileType> kAudioFileTypes = {
    {"Sound files", "*.mp3 *.MP3 *.wav *.WAV *.ogg *.OGG *.flac *.FLAC"},
    {"MP3 files", "*.mp3 *.MP3"},
    {"WAV files", "*.wav *.WAV"},
    {"OGG files", "*.ogg *.OGG"},
    {"FLAC files", "*.flac *.FLAC"},
    {"All files", "*"}};

}  // namespace ui
