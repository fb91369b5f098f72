#include "system/logind_inhibitor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/quiet_thread.hpp"
#include "system/system_bus.hpp"

namespace sys {

// logind's answer: the lock's descriptor, closed with this unless taken.
struct LogindInhibitor::Answer {
  int fd = -1;
  std::string error;
  ~Answer() {
    if (fd >= 0) close(fd);
  }
};

namespace {

// One Inhibit call, waited for at most kTimeoutMs from connecting to the reply.
void call_inhibit(int& fd, std::string& error) {
  error = call_system_bus(
      {"org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
       "Inhibit", "logind", LogindInhibitor::kTimeoutMs},
      [](sd_bus_message* call) {
        return sd_bus_message_append(call, "ssss", "sleep:idle", "Tolvane", "Ringing the school bells",
                                     "block");
      },
      [&fd](sd_bus_message* m) -> std::string {
        int carried = -1;
        const int r = sd_bus_message_read(m, "h", &carried);
        if (r < 0) return std::strerror(-r);
        // The message owns the descriptor it carries; keep a copy of our own.
        fd = fcntl(carried, F_DUPFD_CLOEXEC, 3);
        return fd < 0 ? std::strerror(errno) : std::string();
      });
  if (!error.empty() && fd >= 0) {
    close(fd);
    fd = -1;
  }
}

}  // namespace

LogindInhibitor::LogindInhibitor(tk::LoopPost& loop) : replies_(loop) {}

LogindInhibitor::~LogindInhibitor() {
  release();
  replies_.close();
}

void LogindInhibitor::hold() {
  wanted_ = true;
  if (fd_ >= 0 || asking_) return;  // an answer on its way serves this hold too
  try {
    platform::start_quiet_thread([this, reply = replies_.sender()] {
      auto answer = std::make_shared<Answer>();
      call_inhibit(answer->fd, answer->error);
      // Should this be gone by then, the descriptor closes with the answer.
      reply.send([this, answer] { on_answer(*answer); });
    }).detach();
  } catch (const std::system_error& e) {
    error_ = std::string("cannot start a thread: ") + e.what();
    return;
  }
  asking_ = true;
}

void LogindInhibitor::release() {
  wanted_ = false;
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}

void LogindInhibitor::on_answer(Answer& answer) {
  asking_ = false;
  error_ = answer.error;
  // A release that came first lets the lock go as soon as it comes.
  if (!wanted_ || fd_ >= 0) return;
  fd_ = answer.fd;
  answer.fd = -1;
}

}  // namespace sys
