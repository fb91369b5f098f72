#include "store/file_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/descriptor.hpp"
#include "platform/quiet_thread.hpp"

namespace store {

namespace {

std::string describe(const std::string& what, const std::filesystem::path& path, int err) {
  return what + " " + path.string() + ": " + std::strerror(err);
}

using platform::Descriptor;

// Opens a file to append to, creating it, without waiting for anything: O_NONBLOCK makes a
// device open without waiting for it, and a FIFO opened for reading and writing never
// waits; the descriptor must then show a regular file. Read as well as written: its last
// byte, and its lines when they move to the older file, are read through it. Empty when
// opened, else why not.
std::string open_for_append(const std::filesystem::path& path, Descriptor& fd, struct stat& st) {
  fd.reset(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                  0666));
  if (fd.get() < 0) {
    const int err = errno;
    if (err == EISDIR) return path.string() + " is a folder, not a file";
    if (err == ENXIO) return path.string() + " is not a regular file";
    return describe("Cannot open", path, err);
  }
  if (::fstat(fd.get(), &st) != 0) return describe("Cannot read the size of", path, errno);
  if (S_ISDIR(st.st_mode)) return path.string() + " is a folder, not a file";
  if (!S_ISREG(st.st_mode)) return path.string() + " is not a regular file";
  return {};
}

std::string write_all(int fd, const std::string& text, const std::filesystem::path& path) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return describe("Cannot write", path, errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

void sync_folder(const std::filesystem::path& file) {
  std::filesystem::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// The newest max_bytes of an open file's bytes, from the start of a line (a line cut
// at the front is left out).
std::string newest_lines(int fd, off_t size, std::size_t max_bytes, const std::filesystem::path& path,
                         std::string& error) {
  const off_t from = size > static_cast<off_t>(max_bytes) ? size - static_cast<off_t>(max_bytes) : 0;
  std::string bytes(static_cast<std::size_t>(size - from), '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = ::pread(fd, &bytes[have], bytes.size() - have, from + static_cast<off_t>(have));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = describe("Cannot read", path, errno);
      return {};
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  if (from > 0) {
    // Starts at a line's start only when the byte before it ends a line.
    char before = '\n';
    if (::pread(fd, &before, 1, from - 1) != 1 || before != '\n') {
      const std::size_t eol = bytes.find('\n');
      bytes.erase(0, eol == std::string::npos ? bytes.size() : eol + 1);
    }
  }
  return bytes;
}

std::string perform_append(const WriteJob& job) {
  std::string text = job.text;
  if (job.dropped_before > 0 && job.gap_note) text = job.gap_note(job.dropped_before) + text;
  Descriptor fd;
  struct stat st {};
  if (std::string error = open_for_append(job.path, fd, st); !error.empty()) return error;
  off_t size = st.st_size;

  if (job.max_bytes > 0 && size > 0 &&
      static_cast<std::size_t>(size) + text.size() + 1 > job.max_bytes) {
    // The older lines go to one older file, which then holds at most max_bytes: the two
    // together stay within twice that, whatever size the file had grown to.
    if (static_cast<std::size_t>(size) <= job.max_bytes) {
      if (::rename(job.path.c_str(), job.older_path.c_str()) != 0) {
        return describe("Cannot move the older lines to", job.older_path, errno);
      }
      sync_folder(job.path);
      if (std::string error = open_for_append(job.path, fd, st); !error.empty()) return error;
    } else {
      std::string error;
      const std::string keep = newest_lines(fd.get(), size, job.max_bytes, job.path, error);
      if (!error.empty()) return error;
      try {
        platform::remove_stale_temp_files(job.older_path);
        platform::write_file_atomically(job.older_path, keep, 0666, platform::Permissions::less_umask);
      } catch (const platform::FileError& e) {
        return e.what();
      }
      if (::ftruncate(fd.get(), 0) != 0) return describe("Cannot empty", job.path, errno);
    }
    size = 0;
  }
  if (size > 0) {
    // A last line cut short (a power cut mid-write) is ended, so this text does not join it.
    char last = '\n';
    if (::pread(fd.get(), &last, 1, size - 1) == 1 && last != '\n') text.insert(0, 1, '\n');
  }
  if (std::string error = write_all(fd.get(), text, job.path); !error.empty()) return error;
  if (::fdatasync(fd.get()) != 0) return describe("Cannot sync", job.path, errno);
  if (const int err = fd.close(); err != 0) return describe("Cannot close", job.path, err);
  return {};
}

std::string perform_replace(const WriteJob& job) {
  try {
    platform::remove_stale_temp_files(job.path);
    platform::write_file_atomically(job.path, job.text, job.mode, job.permissions);
  } catch (const platform::FileError& e) {
    return e.what();
  }
  return {};
}

}  // namespace

std::string perform_write(const WriteJob& job) {
  return job.kind == WriteJob::Kind::append ? perform_append(job) : perform_replace(job);
}

struct FileWriter::Shared {
  struct Entry {
    std::uint64_t id;
    WriteJob job;
  };
  Perform perform;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Entry> queue;
  bool busy = false;    // a job is at work
  bool closed = false;  // no more jobs come: the thread ends once the queue is empty
  bool ended = false;   // the thread has ended
  std::uint64_t next_job = 0;
  // Appends dropped from the queue, by file, not yet told in that file.
  std::map<std::filesystem::path, std::size_t> dropped;

  void run(const std::shared_ptr<Core>& core);
};

// Shared with the thread, which may outlive the writer: it posts outcomes through it,
// and they run only while the writer lives.
struct FileWriter::Core {
  std::mutex mutex;
  tk::LoopPost* loop = nullptr;
  FileWriter* writer = nullptr;  // touched on the loop's thread only

  void post(std::function<void(FileWriter&)> fn, const std::shared_ptr<Core>& self) {
    std::lock_guard<std::mutex> lock(mutex);
    if (loop == nullptr) return;
    std::weak_ptr<Core> weak = self;
    loop->post([weak, fn = std::move(fn)] {
      const std::shared_ptr<Core> core = weak.lock();
      if (core && core->writer != nullptr) fn(*core->writer);
    });
  }
};

void FileWriter::Shared::run(const std::shared_ptr<Core>& core) {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    changed.wait(lock, [&] { return closed || !queue.empty(); });
    if (queue.empty()) break;  // closed, and nothing left to write
    Entry entry = std::move(queue.front());
    queue.pop_front();
    busy = true;
    const bool append = entry.job.kind == WriteJob::Kind::append;
    if (append) {
      auto it = dropped.find(entry.job.path);
      if (it != dropped.end()) {
        entry.job.dropped_before = it->second;
        dropped.erase(it);
      }
    }
    lock.unlock();
    std::string error;
    try {
      error = perform(entry.job);
    } catch (const std::exception& e) {  // no memory for the text, say
      error = e.what();
    }
    lock.lock();
    busy = false;
    // Not written: the next append to that file says they were lost, as it would have.
    if (append && !error.empty() && entry.job.dropped_before > 0) {
      dropped[entry.job.path] += entry.job.dropped_before;
    }
    changed.notify_all();
    const std::uint64_t id = entry.id;
    lock.unlock();
    core->post([id, error](FileWriter& writer) { writer.on_outcome(id, error, false); }, core);
    lock.lock();
  }
  ended = true;
  changed.notify_all();
}

FileWriter::FileWriter(tk::LoopPost& loop, tk::Timers& timers, WriterLimits limits, Perform perform)
    : loop_(loop),
      timers_(timers),
      limits_(limits),
      shared_(std::make_shared<Shared>()),
      core_(std::make_shared<Core>()) {
  shared_->perform = std::move(perform);
  core_->loop = &loop_;
  core_->writer = this;
  ensure_thread();
}

FileWriter::~FileWriter() {
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->loop = nullptr;
    core_->writer = nullptr;
  }
  for (const auto& [id, waiter] : waiters_) timers_.cancel(waiter.bound);
  bool ended = true;
  {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->closed = true;
    shared_->changed.notify_all();
    if (thread_.joinable()) {
      ended = shared_->changed.wait_for(lock, std::chrono::milliseconds(limits_.quit_wait_ms),
                                        [&] { return shared_->ended; });
    }
  }
  if (!thread_.joinable()) return;
  // A thread held in the kernel by a share is never waited for.
  if (ended) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

void FileWriter::ensure_thread() {
  if (thread_.joinable()) return;
  std::shared_ptr<Shared> shared = shared_;
  std::shared_ptr<Core> core = core_;
  try {
    thread_ = platform::start_quiet_thread([shared, core] { shared->run(core); });
  } catch (const std::system_error&) {
    // Asked again at the next job; until then jobs fail (submit).
  }
}

std::uint64_t FileWriter::add_waiter(std::uint64_t job, WriteDone done) {
  const std::uint64_t id = ++next_waiter_;
  Waiter waiter;
  waiter.done = std::move(done);
  waiter.bound = timers_.after(limits_.answer_ms, [this, id] { on_bound(id); });
  waiters_.emplace(id, std::move(waiter));
  by_job_[job].push_back(id);
  return id;
}

void FileWriter::append(WriteJob job, WriteDone done) {
  job.kind = WriteJob::Kind::append;
  job.dropped_before = 0;
  submit(std::move(job), std::move(done));
}

void FileWriter::replace(const std::filesystem::path& path, std::string content, WriteDone done,
                         mode_t mode, platform::Permissions permissions) {
  WriteJob job;
  job.kind = WriteJob::Kind::replace;
  job.path = path;
  job.text = std::move(content);
  job.mode = mode;
  job.permissions = permissions;
  submit(std::move(job), std::move(done));
}

void FileWriter::submit(WriteJob job, WriteDone done) {
  ensure_thread();
  if (!thread_.joinable()) {
    std::shared_ptr<Core> core = core_;
    core->post([done = std::move(done)](FileWriter&) {
      if (done) done({WriteOutcome::Kind::failed, "Cannot start the thread that writes files"});
    }, core);
    return;
  }
  std::uint64_t id = 0;
  std::vector<std::uint64_t> dropped;  // appends dropped to make room
  std::uint64_t superseded = 0;        // a replace of the same file still waiting
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    id = ++shared_->next_job;
    auto& queue = shared_->queue;
    if (job.kind == WriteJob::Kind::replace) {
      for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->job.kind == WriteJob::Kind::replace && it->job.path == job.path) {
          superseded = it->id;
          queue.erase(it);
          break;
        }
      }
    } else {
      std::size_t count = 0, bytes = 0;
      for (const auto& e : queue) {
        if (e.job.kind != WriteJob::Kind::append) continue;
        ++count;
        bytes += e.job.text.size();
      }
      // The oldest waiting appends make room for the newest.
      auto it = queue.begin();
      while ((count + 1 > limits_.max_queued_appends ||
              bytes + job.text.size() > limits_.max_queued_append_bytes) &&
             it != queue.end()) {
        if (it->job.kind != WriteJob::Kind::append) {
          ++it;
          continue;
        }
        --count;
        bytes -= it->job.text.size();
        ++shared_->dropped[it->job.path];
        dropped.push_back(it->id);
        it = queue.erase(it);
      }
    }
    queue.push_back({id, std::move(job)});
    shared_->changed.notify_all();
  }
  if (superseded != 0) {
    // Whoever asked for the older content is told how the newer one went.
    auto it = by_job_.find(superseded);
    if (it != by_job_.end()) {
      by_job_[id] = std::move(it->second);
      by_job_.erase(superseded);
    }
  }
  add_waiter(id, std::move(done));
  for (std::uint64_t d : dropped) {
    std::shared_ptr<Core> core = core_;
    core->post([d](FileWriter& writer) { writer.on_outcome(d, {}, true); }, core);
  }
}

void FileWriter::on_outcome(std::uint64_t job, const std::string& error, bool dropped) {
  auto it = by_job_.find(job);
  if (it == by_job_.end()) return;
  const std::vector<std::uint64_t> ids = std::move(it->second);
  by_job_.erase(it);
  WriteOutcome outcome;
  outcome.kind = dropped           ? WriteOutcome::Kind::dropped
                 : error.empty() ? WriteOutcome::Kind::written
                                 : WriteOutcome::Kind::failed;
  outcome.error = error;
  // Every waiter is told, even when one of them fails; the first failure is passed on.
  std::exception_ptr first;
  for (std::uint64_t id : ids) {
    auto w = waiters_.find(id);
    if (w == waiters_.end()) continue;
    Waiter waiter = std::move(w->second);
    waiters_.erase(w);
    if (waiter.bound != 0) timers_.cancel(waiter.bound);
    try {
      if (waiter.done) waiter.done(outcome);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

void FileWriter::on_bound(std::uint64_t id) {
  auto it = waiters_.find(id);
  if (it == waiters_.end()) return;
  it->second.bound = 0;
  // A copy: the callback may queue more jobs, which adds waiters.
  const WriteDone done = it->second.done;
  if (done) done({WriteOutcome::Kind::not_answering, {}});
}

bool FileWriter::wait_idle(int ms) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  return shared_->changed.wait_for(lock, std::chrono::milliseconds(ms),
                                   [&] { return shared_->queue.empty() && !shared_->busy; });
}

std::size_t FileWriter::jobs() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->queue.size() + (shared_->busy ? 1 : 0);
}

std::string duration_text(int ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds")
                        : std::to_string(ms) + " ms";
}

void WriteTrouble::take(const WriteOutcome& outcome, const std::filesystem::path& path,
                        int answer_ms) {
  using Kind = WriteOutcome::Kind;
  switch (outcome.kind) {
    case Kind::written:
      if (!failing_) return;
      failing_ = false;
      if (working_cb_) working_cb_();
      return;
    case Kind::failed:
    case Kind::not_answering: {
      if (failing_) return;
      failing_ = true;
      std::filesystem::path folder = path.parent_path();
      if (folder.empty()) folder = ".";
      const std::string why = outcome.kind == Kind::failed
                                  ? outcome.error
                                  : "its folder " + folder.string() + " did not answer within " +
                                        duration_text(answer_ms);
      if (failing_cb_) failing_cb_(why);
      return;
    }
    case Kind::dropped:
      return;  // the writer notes the gap in the file itself
  }
}

}  // namespace store
