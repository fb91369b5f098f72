#pragma once
// The choices of every open-file dialog that picks a bell's sound.
#include <vector>

#include "toolkit/dialogs.hpp"

namespace ui {

// Every format the player plays, together first, then each alone. Tk's dialog matches
// names case for case, and a stick written on another computer often holds "BELL.MP3":
// each extension is listed in both cases (Tk shows the patterns beside each label).
// "All files" is "*": "*.*" would hide names with no extension at all.
// What a file holds is taken from its bytes, not its name; the names listed are
// those the formats are saved under.
inline const std::vector<tk::FileType> kAudioFileTypes = {
    {"Sound files",
     "*.mp3 *.MP3 *.wav *.WAV *.ogg *.OGG *.oga *.OGA *.opus *.OPUS *.flac *.FLAC *.aiff *.AIFF "
     "*.aif *.AIF"},
    {"MP3 files", "*.mp3 *.MP3"},
    {"WAV files", "*.wav *.WAV"},
    {"OGG files", "*.ogg *.OGG *.oga *.OGA"},
    {"Opus files", "*.opus *.OPUS"},
    {"FLAC files", "*.flac *.FLAC"},
    {"AIFF files", "*.aiff *.AIFF *.aif *.AIF"},
    {"All files", "*"}};

}  // namespace ui
