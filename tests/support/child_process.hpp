#pragma once
// Starting a helper program (a sound server, a bus daemon) from a test.
#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

// Starts argv (looked up on PATH) with its standard output and error appended to
// log; in a process group of its own when own_group, so that what it starts can be
// ended with it. The child's process id, or -1 when it could not be made.
pid_t spawn_logged(const std::vector<std::string>& argv, const std::string& log,
                   bool own_group = false);

}  // namespace testing_support
