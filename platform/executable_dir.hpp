#pragma once
#include <filesystem>

namespace platform {

// The directory of the running executable, whatever the working directory: the settings file
// and the password hash live there.
std::filesystem::path executable_dir();

}  // namespace platform
