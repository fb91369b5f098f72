/* A preloaded library that watches the program's clock label from outside: each
 * time the program sets a widget's text to a time of day ("07:26:58", as only the
 * clock label shows), one line "<seconds>.<microseconds> <text>" is appended to
 * the file named by TICK_LOG_FILE. The time is the wall clock as the program
 * itself reads it (gettimeofday, so a clock shim preloaded before this library
 * applies), taken as the text is set: a test sees which second each tick showed
 * and when it ran. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

typedef struct Tcl_Interp Tcl_Interp;
typedef struct Tcl_Obj Tcl_Obj;
typedef int (*eval_fn)(Tcl_Interp *, int, Tcl_Obj *const[], int);
/* Tcl's own, found in the program that preloads this. */
extern char *Tcl_GetString(Tcl_Obj *obj);

static int is_time_of_day(const char *s) {
  static const char form[] = "dd:dd:dd";
  for (int i = 0; i < 8; ++i) {
    if (form[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != ':') return 0;
  }
  return s[8] == '\0';
}

int Tcl_EvalObjv(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int flags) {
  static eval_fn real;
  if (!real) real = (eval_fn)dlsym(RTLD_NEXT, "Tcl_EvalObjv");
  const char *log = getenv("TICK_LOG_FILE");
  if (log && objc == 4 && strcmp(Tcl_GetString(objv[1]), "configure") == 0 &&
      strcmp(Tcl_GetString(objv[2]), "-text") == 0 && is_time_of_day(Tcl_GetString(objv[3]))) {
    struct timeval tv;
    gettimeofday(&tv, NULL);
    char line[64];
    int n = snprintf(line, sizeof line, "%lld.%06ld %s\n", (long long)tv.tv_sec, (long)tv.tv_usec,
                     Tcl_GetString(objv[3]));
    int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      if (write(fd, line, (size_t)n) < 0) {
      }
      close(fd);
    }
  }
  return real(interp, objc, objv, flags);
}
