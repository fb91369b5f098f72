/* A preloaded library that watches the program play sounds from outside: each
 * time the mixer starts a music stream, one line "<seconds>.<microseconds>
 * <path>" is appended to the file named by PLAY_LOG_FILE. The program reads a
 * sound file whole (opened with O_NONBLOCK) before the mixer decodes it from
 * memory; the time is the wall clock as the program itself reads it
 * (gettimeofday, so a libfaketime or clock shim preloaded before this library
 * applies), taken when it opens the file it then plays: the moment it decided
 * to ring, before the reading and decoding, which a sped-up clock would
 * magnify. One sound is loaded at a time in the tests that use it. Files opened
 * to be written, and the program's own files, are not sounds and are passed over.
 *
 * With PLAY_START_LOG_FILE set, each start is also appended there as
 * "<started> <opened> <path>": the wall clock when Mix_PlayMusic returned,
 * then the time above, so a benchmark sees how long after its decision a
 * sound really began. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

typedef struct Mix_Music Mix_Music;
typedef struct SDL_RWops SDL_RWops;
typedef Mix_Music *(*load_fn)(SDL_RWops *, int, int);
typedef int (*play_fn)(Mix_Music *, int);
typedef int (*open_fn)(const char *, int, ...);

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
/* The sound file opened last, and when. */
static char opened_path[4096];
static struct timeval opened_at;
/* What the music loaded last came from. */
static Mix_Music *last_music;
static char last_path[4096];
static struct timeval last_load;

static __thread int in_open; /* a clock shim reads its own file to tell the time */

/* The program's own files (its log, the record of its last run) are read and written
 * as sound files are read, but never played. */
static int own_file(const char *path) {
  const char *base = path ? strrchr(path, '/') : NULL;
  base = base ? base + 1 : (path ? path : "");
  return strncmp(base, "bell_log", 8) == 0 || strncmp(base, "bell_last_run", 13) == 0 ||
         strncmp(base, ".bell_last_run", 14) == 0;
}

static int note_open(int fd, const char *path, int flags, struct timeval tv) {
  struct stat st;
  if (fd >= 0 && (flags & O_NONBLOCK) && (flags & O_ACCMODE) == O_RDONLY && !own_file(path) &&
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    pthread_mutex_lock(&lock);
    snprintf(opened_path, sizeof opened_path, "%s", path ? path : "");
    opened_at = tv;
    pthread_mutex_unlock(&lock);
  }
  return fd;
}

static int call_open(const char *name, const char *path, int flags, va_list ap) {
  open_fn real = (open_fn)dlsym(RTLD_NEXT, name);
  mode_t mode = ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) ? va_arg(ap, mode_t) : 0;
  struct timeval tv = {0, 0};
  if (in_open || !(flags & O_NONBLOCK)) return real(path, flags, mode);
  in_open = 1;
  gettimeofday(&tv, NULL);
  in_open = 0;
  return note_open(real(path, flags, mode), path, flags, tv);
}

int open(const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  int fd = call_open("open", path, flags, ap);
  va_end(ap);
  return fd;
}

int open64(const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  int fd = call_open("open64", path, flags, ap);
  va_end(ap);
  return fd;
}

Mix_Music *Mix_LoadMUSType_RW(SDL_RWops *src, int type, int freesrc) {
  static load_fn real;
  if (!real) real = (load_fn)dlsym(RTLD_NEXT, "Mix_LoadMUSType_RW");
  Mix_Music *music = real(src, type, freesrc);
  pthread_mutex_lock(&lock);
  last_music = music;
  last_load = opened_at;
  snprintf(last_path, sizeof last_path, "%s", opened_path);
  pthread_mutex_unlock(&lock);
  return music;
}

static void append(const char *log, const char *line, int n) {
  int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    if (write(fd, line, (size_t)n) < 0) {
    }
    close(fd);
  }
}

int Mix_PlayMusic(Mix_Music *music, int loops) {
  static play_fn real;
  if (!real) real = (play_fn)dlsym(RTLD_NEXT, "Mix_PlayMusic");
  int rc = real(music, loops);
  struct timeval started = {0, 0};
  gettimeofday(&started, NULL);
  const char *log = getenv("PLAY_LOG_FILE");
  const char *starts = getenv("PLAY_START_LOG_FILE");
  if (rc == 0 && (log || starts)) {
    char line[4200], start_line[4300];
    pthread_mutex_lock(&lock);
    const int known = music == last_music;
    int n = known ? snprintf(line, sizeof line, "%lld.%06ld %s\n", (long long)last_load.tv_sec,
                             (long)last_load.tv_usec, last_path)
                  : snprintf(line, sizeof line, "0.0 ?\n");
    pthread_mutex_unlock(&lock);
    if (n >= (int)sizeof line) n = (int)sizeof line - 1;
    if (log) append(log, line, n);
    if (starts) {
      int m = snprintf(start_line, sizeof start_line, "%lld.%06ld %s", (long long)started.tv_sec,
                       (long)started.tv_usec, line);
      if (m >= (int)sizeof start_line) m = (int)sizeof start_line - 1;
      append(starts, start_line, m);
    }
  }
  return rc;
}
