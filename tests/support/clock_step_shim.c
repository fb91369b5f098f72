/* A preloaded library that sets the process's wall clock the way the kernel
 * does when an operator or time synchronisation steps it, without touching
 * the machine's own clock.
 *
 * CLOCK_REALTIME, as read through clock_gettime, gettimeofday and time, is the
 * real one plus an offset: decimal seconds ("-3600", "12.5") read from the
 * file named by CLOCK_STEP_FILE, read again whenever that file changes.
 * The monotonic clock is left alone.
 *
 * A wait for an absolute wall-clock deadline (pthread_cond_timedwait on a
 * condition variable of the default clock, as Tcl's notifier and SDL use it)
 * ends when the offset wall clock reaches the deadline, however the offset
 * changes while it waits: a clock set back an hour holds such a wait an hour
 * longer, as the kernel would. It waits in short slices of the real clock and
 * looks at the offset again after each.
 *
 * A test in the process itself can ask, through clock_step_shim_waiting_until,
 * whether such a wait is in progress and for which deadline, so that it steps
 * the clock while the wait is on rather than at a guess. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#define NS_PER_S 1000000000LL
#define SLICE_NS (20 * 1000000LL)

typedef int (*clock_gettime_fn)(clockid_t, struct timespec *);
typedef int (*cond_timedwait_fn)(pthread_cond_t *, pthread_mutex_t *, const struct timespec *);

static clock_gettime_fn real_clock_gettime;
static cond_timedwait_fn real_cond_timedwait;

static pthread_mutex_t file_lock = PTHREAD_MUTEX_INITIALIZER;
/* The deadline (offset wall clock, ns) of the latest wait still in progress; 0: none. */
static _Atomic int64_t waiting_until;
static int64_t offset_ns;  /* read and written under file_lock */
static struct stat seen;   /* the file as last read */
static int seen_valid;

static void find_real(void) {
  if (!real_clock_gettime) real_clock_gettime = (clock_gettime_fn)dlsym(RTLD_NEXT, "clock_gettime");
  if (!real_cond_timedwait) {
    real_cond_timedwait = (cond_timedwait_fn)dlvsym(RTLD_NEXT, "pthread_cond_timedwait", "GLIBC_2.3.2");
    if (!real_cond_timedwait) {
      real_cond_timedwait = (cond_timedwait_fn)dlsym(RTLD_NEXT, "pthread_cond_timedwait");
    }
  }
}

/* "[-]seconds[.fraction]" in nanoseconds; anything else reads as 0. */
static int64_t parse_offset(const char *text) {
  int64_t sign = 1, secs = 0, frac = 0, scale = NS_PER_S;
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '-' || *text == '+') sign = (*text++ == '-') ? -1 : 1;
  while (*text >= '0' && *text <= '9') secs = secs * 10 + (*text++ - '0');
  if (*text == '.') {
    ++text;
    while (*text >= '0' && *text <= '9' && scale > 1) {
      scale /= 10;
      frac += (*text++ - '0') * scale;
    }
  }
  return sign * (secs * NS_PER_S + frac);
}

static int64_t current_offset(void) {
  const char *path = getenv("CLOCK_STEP_FILE");
  if (!path) return 0;
  struct stat st;
  int64_t result;
  pthread_mutex_lock(&file_lock);
  if (stat(path, &st) == 0 &&
      (!seen_valid || st.st_ino != seen.st_ino || st.st_size != seen.st_size ||
       st.st_mtim.tv_sec != seen.st_mtim.tv_sec || st.st_mtim.tv_nsec != seen.st_mtim.tv_nsec)) {
    char buf[64];
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ssize_t n = read(fd, buf, sizeof buf - 1);
      close(fd);
      if (n > 0) {
        buf[n] = '\0';
        offset_ns = parse_offset(buf);
        seen = st;
        seen_valid = 1;
      }
    }
  }
  result = offset_ns;
  pthread_mutex_unlock(&file_lock);
  return result;
}

static int64_t to_ns(const struct timespec *ts) { return (int64_t)ts->tv_sec * NS_PER_S + ts->tv_nsec; }

static struct timespec from_ns(int64_t ns) {
  struct timespec ts;
  ts.tv_sec = (time_t)(ns / NS_PER_S);
  ts.tv_nsec = (long)(ns % NS_PER_S);
  if (ts.tv_nsec < 0) {
    ts.tv_nsec += NS_PER_S;
    ts.tv_sec -= 1;
  }
  return ts;
}

static int is_realtime(clockid_t id) {
  return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE;
}

int clock_gettime(clockid_t id, struct timespec *ts) {
  find_real();
  int rc = real_clock_gettime(id, ts);
  if (rc == 0 && is_realtime(id)) *ts = from_ns(to_ns(ts) + current_offset());
  return rc;
}

int gettimeofday(struct timeval *restrict tv, void *restrict tz) {
  (void)tz;
  struct timespec ts;
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return -1;
  tv->tv_sec = ts.tv_sec;
  tv->tv_usec = ts.tv_nsec / 1000;
  return 0;
}

time_t time(time_t *out) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  if (out) *out = ts.tv_sec;
  return ts.tv_sec;
}

int64_t clock_step_shim_waiting_until(void) { return waiting_until; }

static int timed_wait(pthread_cond_t *cond, pthread_mutex_t *mutex, int64_t deadline) {
  for (;;) {
    struct timespec real_now;
    real_clock_gettime(CLOCK_REALTIME, &real_now);
    const int64_t now = to_ns(&real_now);
    const int64_t real_deadline = deadline - current_offset();
    if (now >= real_deadline) return ETIMEDOUT;
    const int64_t slice_end = real_deadline - now > SLICE_NS ? now + SLICE_NS : real_deadline;
    const struct timespec until = from_ns(slice_end);
    int rc = real_cond_timedwait(cond, mutex, &until);
    if (rc != ETIMEDOUT) return rc;
  }
}

int pthread_cond_timedwait(pthread_cond_t *restrict cond, pthread_mutex_t *restrict mutex,
                           const struct timespec *restrict abstime) {
  find_real();
  const int64_t deadline = to_ns(abstime);  /* on the offset wall clock */
  waiting_until = deadline;
  int rc = timed_wait(cond, mutex, deadline);
  int64_t mine = deadline;
  __atomic_compare_exchange_n(&waiting_until, &mine, 0, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return rc;
}
