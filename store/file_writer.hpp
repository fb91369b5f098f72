#pragma once
// The one thread that writes the program's own files (the bell log, the run record,
// the settings file), so that no write runs on the event loop's thread: a folder on a
// share that stops answering holds this thread, never the clock or a bell.
//
// Jobs run one at a time, in the order asked. Each job's outcome comes back on the
// loop's thread through LoopPost; a job not done within answer_ms is first reported as
// not answering, and its real outcome follows when it comes. While a write hangs, later
// appends wait in a bounded queue: past the bound the oldest waiting append is dropped
// (the newest are kept), and the next append written to that file is preceded by a
// note saying how many were lost. A replace of a file supersedes one still waiting for
// the same file; whoever asked for the older one is told the newer one's outcome.
// No call waits for the thread, except wait_idle and the destructor (bounded).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "platform/atomic_file.hpp"
#include "toolkit/loop_post.hpp"
#include "toolkit/timers.hpp"

namespace store {

struct WriteOutcome {
  enum class Kind {
    written,        // the job is done and on the disk (synced)
    failed,         // the job could not be done: error says why
    not_answering,  // not done within answer_ms; the real outcome follows
    dropped,        // an append dropped from a full queue: never written
  };
  Kind kind = Kind::written;
  std::string error;  // for failed: one line, naming the file
};
using WriteDone = std::function<void(const WriteOutcome&)>;

// What the thread is asked to do with one file.
struct WriteJob {
  enum class Kind { append, replace };
  Kind kind = Kind::append;
  std::filesystem::path path;
  std::string text;  // append: whole lines; replace: the file's new content

  // append: when the file would pass max_bytes with this text (0: no bound), its lines
  // first move to older_path (at most the newest max_bytes of them, from a line's
  // start), replacing that file, and the text starts the file afresh.
  std::filesystem::path older_path;
  std::size_t max_bytes = 0;
  // append: the line written before the text when appends to this file were dropped;
  // called on the writer's thread, so it must read nothing that changes.
  std::function<std::string(std::size_t dropped)> gap_note;
  std::size_t dropped_before = 0;  // set by the writer when it takes the job

  // replace: the new file's permission bits, as platform::write_file_atomically takes them.
  mode_t mode = 0666;
  platform::Permissions permissions = platform::Permissions::less_umask;
};

// Does a job on the calling thread: empty when done, else why not (one line). An
// append opens the file without waiting for a reader or a device (O_NONBLOCK), refuses
// what is not a regular file, starts its text on a line of its own when the file's last
// line was cut short (a power cut mid-write), and syncs the file. A replace writes a
// temporary file in the same folder, syncs it, renames it over the file and syncs the
// folder (platform::write_file_atomically), after removing temporary files that
// interrupted replaces left there.
std::string perform_write(const WriteJob& job);

struct WriterLimits {
  int answer_ms = 5000;                             // then "not answering"
  std::size_t max_queued_appends = 1000;            // waiting, not counting the one at work
  std::size_t max_queued_append_bytes = 512u << 10;  // their text together
  int quit_wait_ms = 500;  // the destructor's wait for jobs still queued (a STOP's record)
};

class FileWriter {
 public:
  using Perform = std::function<std::string(const WriteJob&)>;

  // loop and timers must outlive the writer. perform is the thread's way of doing a job
  // (tests hold it at will).
  FileWriter(tk::LoopPost& loop, tk::Timers& timers, WriterLimits limits = WriterLimits(),
             Perform perform = perform_write);
  // Waits up to quit_wait_ms for the queued jobs; a thread still held after that is left to
  // finish alone. Outcomes not yet delivered are dropped.
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Queue a job; done (may be empty) runs later on the loop's thread, never inside the call.
  void append(WriteJob job, WriteDone done = {});
  void replace(const std::filesystem::path& path, std::string content, WriteDone done = {},
               mode_t mode = 0666,
               platform::Permissions permissions = platform::Permissions::less_umask);

  // Blocks up to ms until no job is queued or at work; whether that happened. For the
  // end of the program and for measurements, never for an action.
  bool wait_idle(int ms);
  // Jobs queued or at work (the thread's view).
  std::size_t jobs() const;
  // Outcomes not yet delivered (the loop's view).
  std::size_t waiting() const { return waiters_.size(); }
  const WriterLimits& limits() const { return limits_; }

  struct Shared;
  struct Core;

 private:
  struct Waiter {
    WriteDone done;
    tk::Timers::Id bound = 0;
  };
  void submit(WriteJob job, WriteDone done);
  std::uint64_t add_waiter(std::uint64_t job, WriteDone done);
  void on_outcome(std::uint64_t job, const std::string& error, bool dropped);
  void on_bound(std::uint64_t waiter);
  void ensure_thread();

  tk::LoopPost& loop_;
  tk::Timers& timers_;
  WriterLimits limits_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Core> core_;
  std::thread thread_;
  std::uint64_t next_waiter_ = 0;
  std::map<std::uint64_t, Waiter> waiters_;                      // by waiter
  std::map<std::uint64_t, std::vector<std::uint64_t>> by_job_;  // job -> its waiters
};

// Tells of a file's trouble once: at the first write that fails or does not answer,
// and then not again until a write works.
class WriteTrouble {
 public:
  // why: one line, the file or its folder named.
  using Failing = std::function<void(const std::string& why)>;
  void on_trouble(Failing failing, std::function<void()> working = {}) {
    failing_cb_ = std::move(failing);
    working_cb_ = std::move(working);
  }
  // One outcome of a write to path (whose folder is named when it did not answer
  // within answer_ms).
  void take(const WriteOutcome& outcome, const std::filesystem::path& path, int answer_ms);
  bool failing() const { return failing_; }

 private:
  Failing failing_cb_;
  std::function<void()> working_cb_;
  bool failing_ = false;
};

// "5 seconds", or "250 ms".
std::string duration_text(int ms);

}  // namespace store
