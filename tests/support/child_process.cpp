/*
 * Forks and replaces the child with a helper program whose output goes to a log.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace testing_support {

pid_t spawn_logged(const std::vector<std::string>& argv, const std::string& log, bool own_group) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (own_group) setpgid(0, 0);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails; _exit leaves alone the exit handlers and unflushed stdio
    // buffers copied from the test process.
    _exit(127);
  }
  // Set on both sides, so the group exists whichever runs first.
  if (pid > 0 && own_group) setpgid(pid, pid);
  return pid;
}

}  // namespace testing_support
