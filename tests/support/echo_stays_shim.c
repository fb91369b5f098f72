/* A preloaded library for terminals whose echo cannot be turned off. With
 * ECHO_STAYS=fail every tcsetattr fails with EIO, as on a terminal that has
 * gone away; with ECHO_STAYS=ignored tcsetattr succeeds but keeps ECHO on, as
 * POSIX allows when only some of the changes asked for could be made. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>

typedef int (*tcsetattr_fn)(int, int, const struct termios *);

int tcsetattr(int fd, int actions, const struct termios *settings) {
  static tcsetattr_fn real;
  if (!real) real = (tcsetattr_fn)dlsym(RTLD_NEXT, "tcsetattr");
  const char *how = getenv("ECHO_STAYS");
  if (how && strcmp(how, "fail") == 0) {
    errno = EIO;
    return -1;
  }
  if (how && strcmp(how, "ignored") == 0) {
    struct termios echoing = *settings;
    echoing.c_lflag |= ECHO;
    return real(fd, actions, &echoing);
  }
  return real(fd, actions, settings);
}
