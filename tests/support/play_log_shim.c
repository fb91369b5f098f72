/* A preloaded library that watches the program play sounds from outside: each
 * time the mixer starts a music stream, one line "<seconds>.<microseconds>
 * <path>" is appended to the file named by PLAY_LOG_FILE. The time is the
 * wall clock as the program itself reads it (gettimeofday, so a libfaketime
 * preloaded before this library applies), taken when the program begins
 * loading the file it then plays: the moment it decided to ring, before the
 * decoder's own work, which a sped-up clock would magnify. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

typedef struct Mix_Music Mix_Music;
typedef Mix_Music *(*load_fn)(const char *);
typedef int (*play_fn)(Mix_Music *, int);

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static Mix_Music *last_music;
static char last_path[4096];
static struct timeval last_load;

Mix_Music *Mix_LoadMUS(const char *file) {
  static load_fn real;
  if (!real) real = (load_fn)dlsym(RTLD_NEXT, "Mix_LoadMUS");
  struct timeval tv;
  gettimeofday(&tv, NULL);
  Mix_Music *music = real(file);
  pthread_mutex_lock(&lock);
  last_music = music;
  last_load = tv;
  snprintf(last_path, sizeof last_path, "%s", file ? file : "");
  pthread_mutex_unlock(&lock);
  return music;
}

int Mix_PlayMusic(Mix_Music *music, int loops) {
  static play_fn real;
  if (!real) real = (play_fn)dlsym(RTLD_NEXT, "Mix_PlayMusic");
  int rc = real(music, loops);
  const char *log = getenv("PLAY_LOG_FILE");
  if (log && rc == 0) {
    char line[4200];
    pthread_mutex_lock(&lock);
    int n = music == last_music
                ? snprintf(line, sizeof line, "%lld.%06ld %s\n", (long long)last_load.tv_sec,
                           (long)last_load.tv_usec, last_path)
                : snprintf(line, sizeof line, "0.0 ?\n");
    pthread_mutex_unlock(&lock);
    int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      if (write(fd, line, (size_t)n) < 0) {
      }
      close(fd);
    }
  }
  return rc;
}
