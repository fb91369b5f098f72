#pragma once
// The choices of every open-file dialog that picks a bell's sound.
#include <vector>

#include "toolkit/dialogs.hpp"

namespace console {

// Every format the player plays, together first, then each alone. Tk's dialog matches
// names case for case, and a stick written elsewhere often holds "BELL.MP3": each
// letter takes both cases. Tk shows only the labels, and with no pattern of the plain
// "*.ext" form it adds no extension to a name typed without one. "All files" is "*",
// which also lists names with no extension at all.
inline const std::vector<tk::FileType> kAudioFileTypes = {
    {"Sound files", "*.[mM][pP]3 *.[wW][aA][vV] *.[oO][gG][gG] *.[fF][lL][aA][cC]"},
    {"MP3 files", "*.[mM][pP]3"},
    {"WAV files", "*.[wW][aA][vV]"},
    {"OGG files", "*.[oO][gG][gG]"},
    {"FLAC files", "*.[fF][lL][aA][cC]"},
    {"All files", "*"}};

}  // namespace console
