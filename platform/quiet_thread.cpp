#include "platform/quiet_thread.hpp"

#include <pthread.h>
#include <signal.h>

namespace platform {

std::thread start_quiet_thread(std::function<void()> body) {
  // The new thread inherits the mask in force when it is created.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  struct Restore {
    sigset_t* old;
    ~Restore() { pthread_sigmask(SIG_SETMASK, old, nullptr); }
  } restore{&old};
  return std::thread(std::move(body));
}

}  // namespace platform
