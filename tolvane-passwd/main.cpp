// tolvane-passwd: sets or changes the settings password. Reads the new password
// twice from the terminal without echo (or one line from standard input when it
// is not a terminal) and writes its hash beside the tolvane executable. Run as root
// for a folder that belongs to another user, it gives the file to that user.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "password/password_store.hpp"
#include "platform/atomic_file.hpp"
#include "platform/executable_dir.hpp"

namespace {

bool read_line(std::string& line) {
  line.clear();
  if (!std::getline(std::cin, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The terminal's settings while echo is off, for the signal handler to put back.
termios g_saved_terminal{};
volatile sig_atomic_t g_echo_off = 0;

// Ctrl-C (or a hang-up, or kill) at a hidden prompt: give the terminal its echo back, then die
// of the same signal. tcsetattr, signal and raise are async-signal-safe.
extern "C" void restore_terminal_and_die(int sig) {
  if (g_echo_off) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
  signal(sig, SIG_DFL);
  raise(sig);
}

// A terminal on which echo cannot be turned off; the text says why.
struct EchoStaysOn : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Turns echo off, and checks that it is off: tcsetattr succeeds when any one of the
// changes asked for could be made. Throws EchoStaysOn, the terminal as it was.
void turn_echo_off(const termios& saved) {
  g_saved_terminal = saved;
  g_echo_off = 1;
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  std::string problem;
  termios now{};
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0 || tcgetattr(STDIN_FILENO, &now) != 0) {
    problem = std::strerror(errno);
  } else if (now.c_lflag & ECHO) {
    problem = "echo stays on";
  }
  if (problem.empty()) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  g_echo_off = 0;
  throw EchoStaysOn(problem);
}

// Prompts on the terminal with echo off; restores the terminal whatever happens. Echo goes
// off before the prompt is shown, so nothing typed after the prompt appears is ever echoed
// or thrown away by the switch. Throws EchoStaysOn rather than read with echo on.
bool read_hidden(const char* prompt, std::string& line) {
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) throw EchoStaysOn(std::strerror(errno));
  turn_echo_off(saved);
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  bool ok = read_line(line);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  g_echo_off = 0;
  return ok;
}

// A user's name, or the number when it has none.
std::string user_name(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user != nullptr ? std::string(user->pw_name) : std::to_string(uid);
}

// Tolvane reads the hash as the user who runs it, and that is the user whose folder it is
// installed in. Run as root for such a folder, the new file is given to that user (in the
// user's own group); root's own folder, or a run as anyone else, keeps the file as made.
struct HashOwner {
  std::optional<platform::FileOwner> give;  // set when the file is to be given away
  uid_t folder_owner = 0;
  bool known = false;  // whether the folder's owner could be read
};

HashOwner owner_for(const std::filesystem::path& folder) {
  HashOwner owner;
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return owner;
  owner.known = true;
  owner.folder_owner = st.st_uid;
  if (geteuid() == 0 && st.st_uid != 0) {
    const passwd* user = getpwuid(st.st_uid);
    owner.give = platform::FileOwner{st.st_uid, user != nullptr ? user->pw_gid : st.st_gid};
  }
  return owner;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr,
                 "Usage: %s\nSets the Tolvane settings password. It asks for the new password "
                 "twice on the terminal,\nor reads one line from standard input when that is not "
                 "a terminal.\n",
                 argv[0]);
    return 2;
  }
  const auto path = platform::executable_dir() / password::kPasswordFileName;
  password::SecretText secret;
  std::string& password = secret.text();
  if (isatty(STDIN_FILENO)) {
    struct sigaction on_signal {};
    on_signal.sa_handler = restore_terminal_and_die;
    sigemptyset(&on_signal.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &on_signal, nullptr);
    password::SecretText second;
    std::string& again = second.text();
    try {
      if (!read_hidden("New settings password: ", password) ||
          !read_hidden("Type it again: ", again)) {
        std::fprintf(stderr, "No password read; nothing changed.\n");
        return 1;
      }
    } catch (const EchoStaysOn& e) {
      std::fprintf(stderr,
                   "Cannot turn off echo on this terminal (%s): the password would be shown as "
                   "it is typed; nothing changed.\n",
                   e.what());
      return 1;
    }
    if (password != again) {
      std::fprintf(stderr, "The two passwords differ; nothing changed.\n");
      return 1;
    }
  } else if (!read_line(password)) {
    std::fprintf(stderr, "No password read from standard input; nothing changed.\n");
    return 1;
  }
  if (password.empty()) {
    std::fprintf(stderr, "The password must not be empty; nothing changed.\n");
    return 1;
  }
  const HashOwner owner = owner_for(path.parent_path());
  try {
    password::PasswordStore(path).set_password(password, owner.give);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Could not set the password: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "Settings password set (%s).\n", path.c_str());
  if (owner.give) {
    const std::string name = user_name(owner.give->uid);
    std::fprintf(stderr,
                 "The file belongs to %s, who owns the folder, so that Tolvane run as %s can "
                 "read it.\n",
                 name.c_str(), name.c_str());
  } else if (owner.known && owner.folder_owner != geteuid()) {
    // Only its owner can read the file; Tolvane in this folder runs as the folder's owner.
    const std::string me = user_name(geteuid());
    const std::string them = user_name(owner.folder_owner);
    std::fprintf(stderr,
                 "Only %s can read the file, but the folder belongs to %s: Tolvane run as %s "
                 "will not open its settings with it. Run %s as %s (or as root) to set the "
                 "password for %s.\n",
                 me.c_str(), them.c_str(), them.c_str(), argv[0], them.c_str(), them.c_str());
  }
  return 0;
}
