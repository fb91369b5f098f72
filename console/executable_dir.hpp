#pragma once
#include <filesystem>

namespace console {

// The directory of the running executable, whatever the working directory.
std::filesystem::path executable_dir();

}  // namespace console
