#pragma once
// Where a USB stick (or another removable medium) is mounted for the user: a desktop's
// automounter (udisks) mounts each under /media/USER or /run/media/USER, in a folder of
// its own named after the medium's label.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The mount points in a mount table (the text of /proc/self/mountinfo) that stand directly
// in /media/USER or /run/media/USER, in the table's order: the order they were mounted.
std::vector<std::string> removable_media(std::string_view mountinfo, const std::string& user);

// The first removable medium of the user this process runs as, mounted now; empty when
// there is none (or the mount table cannot be read).
std::string first_removable_medium();

}  // namespace platform
