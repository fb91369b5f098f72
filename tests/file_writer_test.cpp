// The writer thread of the program's own files: jobs done off the caller's thread, in
// order, their outcomes told on the loop; a job that hangs reported as not answering and
// then as it ends; the bounded queue behind it; a replace superseding one still waiting;
// files opened without waiting, and only regular ones written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "store/file_writer.hpp"
#include "support/fake_time.hpp"
#include "support/manual_loop.hpp"
#include "support/temp_dir.hpp"

namespace {

using store::FileWriter;
using store::WriteJob;
using store::WriteOutcome;
using testing_support::FakeTime;
using testing_support::ManualLoop;
using testing_support::TempDir;
using Kind = WriteOutcome::Kind;

// Holds the writer's thread at a file while the test keeps that file's gate closed, as a
// share that stopped answering holds it in the kernel.
class Gates {
 public:
  // Nothing is notified here, since closing a gate can wake no one. A job that has already gone
  // through is not called back, so each test closes its gate before it queues the job to be held.
  void close(const std::string& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_.insert(file);
  }
  // The one condition variable serves both the thread blocked in pass() and a test in
  // wait_until_held(), so every waiter is woken and checks its own condition again.
  void open(const std::string& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_.erase(file);
    changed_.notify_all();
  }
  // Called on the writer's thread. The count goes up before the gate is looked at. With the gate
  // open the wait returns without letting go of the mutex, so wait_until_held() sees a count above
  // zero only while a job is really blocked here.
  void pass(const std::string& file) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++held_[file];
    changed_.notify_all();
    changed_.wait(lock, [&] { return closed_.count(file) == 0; });
    --held_[file];
  }
  // True means the thread has taken the job and is blocked inside it, so whatever is queued from
  // then on stays waiting behind it. Gives up with false after 20 seconds, which fails the test
  // instead of hanging it.
  bool wait_until_held(const std::string& file) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return held_[file] > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> closed_;
  // How many threads are inside pass() for each file name. Looking up an unknown name adds it with
  // 0, which reads as not held.
  std::map<std::string, int> held_;
};

// What each file's outcomes were, in the order told.
struct Told {
  std::vector<std::string> list;
  // The callback keeps its own copy of the label but only a pointer to this object, so the Told
  // must outlive every writer given one. It takes no lock, because outcomes are told on the loop,
  // which the test's own thread runs.
  store::WriteDone as(const std::string& label) {
    return [this, label](const WriteOutcome& o) {
      // Indexed by the number of the outcome's kind, so the names must stay in the order of that
      // enumeration.
      static const char* const names[] = {"written", "failed", "not answering", "dropped"};
      list.push_back(label + ": " + names[static_cast<int>(o.kind)]);
    };
  }
};

// Sets only the path and the text. The kind, the bound, the older file and the gap note stay at
// the defaults of WriteJob, and a test that needs them sets them on the result.
WriteJob append_job(const std::filesystem::path& path, const std::string& text) {
  WriteJob job;
  job.path = path;
  job.text = text;
  return job;
}

class FileWriterTest : public ::testing::Test {
 protected:
  // The real file operations, held at the gate of each job's file name first.
  FileWriter::Perform gated() {
    // The gates are captured as a shared pointer of their own, not through the fixture: a held
    // thread can outlast its writer, and must still find the mutex it is waiting on.
    return [gates = gates](const WriteJob& job) {
      gates->pass(job.path.filename().string());
      return store::perform_write(job);
    };
  }
  // Outcomes arrive only while the loop runs, so a test waits for them here and not by sleeping.
  // The 20 seconds only limit a failing run; a condition that comes true ends the wait early.
  bool settle(const std::function<bool()>& condition) {
    return loop.run_until(condition, std::chrono::seconds(20));
  }

  // Writers are locals of the test bodies, so they are destroyed before these members, whose loop
  // and clock they were given.
  TempDir dir;
  ManualLoop loop;
  FakeTime time;
  std::shared_ptr<Gates> gates = std::make_shared<Gates>();
  Told told;
};

TEST_F(FileWriterTest, JobsRunOffTheCallersThreadInOrderAndAreToldOnTheLoop) {
  const std::thread::id caller = std::this_thread::get_id();
  // Guards what the perform function records on the writer's thread. The test reads those values
  // only after wait_idle() has returned and the outcomes have been told.
  std::mutex mutex;
  std::vector<std::string> done_by_thread;
  bool on_caller = false;
  bool signals_blocked = true;
  FileWriter writer(loop, time, {}, [&](const WriteJob& job) {
    sigset_t mask;
    // With no new set given, this changes nothing and only reads the mask of the thread it runs
    // on.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    std::lock_guard<std::mutex> lock(mutex);
    if (std::this_thread::get_id() == caller) on_caller = true;
    if (!sigismember(&mask, SIGTERM) || !sigismember(&mask, SIGINT)) signals_blocked = false;
    done_by_thread.push_back(job.path.filename().string());
    return store::perform_write(job);
  });
  writer.append(append_job(dir / "log.txt", "one\n"), told.as("one"));
  writer.replace(dir / "record.json", "{}\n", told.as("record"));
  writer.append(append_job(dir / "log.txt", "two\n"), told.as("two"));
  // Waits for the thread to finish its jobs without running the loop, which is why all three files
  // are written here and yet no outcome has been told.
  ASSERT_TRUE(writer.wait_idle(20000));
  EXPECT_TRUE(told.list.empty()) << "outcomes come from the loop, never from the call or the thread";

  ASSERT_TRUE(settle([&] { return told.list.size() == 3; }));
  EXPECT_EQ(told.list, (std::vector<std::string>{"one: written", "record: written", "two: written"}));
  EXPECT_EQ(done_by_thread, (std::vector<std::string>{"log.txt", "record.json", "log.txt"}));
  EXPECT_FALSE(on_caller);
  EXPECT_TRUE(signals_blocked) << "the writer's thread leaves signals to the loop's thread";
  EXPECT_EQ(testing_support::read_file(dir / "log.txt"), "one\ntwo\n");
  EXPECT_EQ(testing_support::read_file(dir / "record.json"), "{}\n");
  EXPECT_EQ(writer.waiting(), 0u);
}

TEST_F(FileWriterTest, AHeldJobIsNotAnsweringAfterItsBoundAndThenToldHowItEnded) {
  FileWriter writer(loop, time, {}, gated());
  gates->close("settings.json");
  writer.replace(dir / "settings.json", "new\n", told.as("save"));
  writer.append(append_job(dir / "log.txt", "queued behind it\n"), told.as("log"));
  ASSERT_TRUE(gates->wait_until_held("settings.json"));

  // The bound is 5000 ms on the fake clock: nothing may be told at 4999, and the one millisecond
  // after it brings both reports. No real time has to pass.
  time.advance_ms(4999);
  loop.run_pending();
  EXPECT_TRUE(told.list.empty());
  time.advance_ms(1);
  loop.run_pending();
  EXPECT_EQ(told.list, (std::vector<std::string>{"save: not answering", "log: not answering"}))
      << "a job waiting behind a held one is not done either";

  time.advance_ms(60000);
  loop.run_pending();
  EXPECT_EQ(told.list.size(), 2u) << "not answering is told once";
  gates->open("settings.json");
  // Four in all: the two reports of not answering, then one final outcome for each job once the
  // gate is open.
  ASSERT_TRUE(settle([&] { return told.list.size() == 4; }));
  EXPECT_EQ(told.list[2], "save: written");
  EXPECT_EQ(told.list[3], "log: written");
  EXPECT_EQ(testing_support::read_file(dir / "settings.json"), "new\n");
}

TEST_F(FileWriterTest, AppendsQueuedBehindAHeldJobKeepTheNewestAndTheFileSaysHowManyWereLost) {
  store::WriterLimits limits;
  limits.max_queued_appends = 5;
  FileWriter writer(loop, time, limits, gated());
  gates->close("log.txt");
  // Makes the line that stands in the file for the appends that were dropped, given their number.
  // Here ten are lost, so it returns "[10 lost]" and a newline.
  auto note = [](std::size_t n) { return "[" + std::to_string(n) + " lost]\n"; };
  WriteJob first = append_job(dir / "log.txt", "held\n");
  first.gap_note = note;
  writer.append(first, told.as("held"));
  ASSERT_TRUE(gates->wait_until_held("log.txt"));
  // The held job has left the queue and does not count against the limit of 5. Of the fifteen
  // queued here, 11 to 15 stay and 1 to 10 are dropped, each told to its own callback.
  for (int i = 1; i <= 15; ++i) {
    WriteJob job = append_job(dir / "log.txt", "event " + std::to_string(i) + "\n");
    job.gap_note = note;
    writer.append(job, told.as(std::to_string(i)));
  }
  EXPECT_EQ(writer.jobs(), 6u) << "the one held and the five newest";
  // The drops are told while the thread is still held: they wait for the loop alone, not for the
  // file.
  loop.run_pending();
  std::vector<std::string> dropped(told.list.begin(), told.list.end());
  std::vector<std::string> expected;
  for (int i = 1; i <= 10; ++i) expected.push_back(std::to_string(i) + ": dropped");
  EXPECT_EQ(dropped, expected) << "the oldest waiting are dropped";

  gates->open("log.txt");
  ASSERT_TRUE(writer.wait_idle(20000));
  // The note comes where the gap is, after the line written before it and ahead of the oldest
  // append that was kept.
  EXPECT_EQ(testing_support::read_file(dir / "log.txt"),
            "held\n[10 lost]\nevent 11\nevent 12\nevent 13\nevent 14\nevent 15\n");
}

TEST_F(FileWriterTest, QueuedAppendsAreBoundedInBytesToo) {
  store::WriterLimits limits;
  limits.max_queued_append_bytes = 100;
  FileWriter writer(loop, time, limits, gated());
  gates->close("log.txt");
  writer.append(append_job(dir / "log.txt", "held\n"));
  ASSERT_TRUE(gates->wait_until_held("log.txt"));
  const std::string line(39, 'x');
  for (int i = 0; i < 4; ++i) writer.append(append_job(dir / "log.txt", line + std::to_string(i) + "\n"));
  EXPECT_EQ(writer.jobs(), 3u) << "two lines of 41 bytes fit in 100, the held one is at work";
  gates->open("log.txt");
  ASSERT_TRUE(writer.wait_idle(20000));
  EXPECT_EQ(testing_support::read_file(dir / "log.txt"), "held\n" + line + "2\n" + line + "3\n")
      << "without a note maker the gap is left unsaid";
}

TEST_F(FileWriterTest, AReplaceSupersedesOneStillWaitingAndBothAreToldItsOutcome) {
  // Atomic because the writer's thread counts while the test's thread reads.
  std::atomic<int> writes_of_settings{0};
  FileWriter writer(loop, time, {}, [&, gates = gates](const WriteJob& job) {
    gates->pass(job.path.filename().string());
    if (job.path.filename() == "settings.json") ++writes_of_settings;
    return store::perform_write(job);
  });
  gates->close("log.txt");
  writer.append(append_job(dir / "log.txt", "held\n"), told.as("log"));
  ASSERT_TRUE(gates->wait_until_held("log.txt"));
  writer.replace(dir / "settings.json", "START\n", told.as("start"));
  writer.replace(dir / "other.json", "other\n", told.as("other"));
  // The merged job takes the place of the later call: "other", queued between the two, is written
  // first. Both callers hear of the single write that carried the last text.
  writer.replace(dir / "settings.json", "STOP\n", told.as("stop"));
  EXPECT_EQ(writer.jobs(), 3u);
  gates->open("log.txt");
  ASSERT_TRUE(settle([&] { return told.list.size() == 4; }));
  EXPECT_EQ(told.list,
            (std::vector<std::string>{"log: written", "other: written", "start: written", "stop: written"}));
  EXPECT_EQ(writes_of_settings.load(), 1);
  EXPECT_EQ(testing_support::read_file(dir / "settings.json"), "STOP\n");
}

TEST_F(FileWriterTest, CallsReturnWhileTheThreadIsHeld) {
  FileWriter writer(loop, time, {}, gated());
  gates->close("log.txt");
  writer.append(append_job(dir / "log.txt", "held\n"));
  ASSERT_TRUE(gates->wait_until_held("log.txt"));
  // None of these waits for the held thread; if one did, the test would never end.
  for (int i = 0; i < 3000; ++i) writer.append(append_job(dir / "log.txt", "x\n"));
  // All of these name one path, so they shrink to a single waiting job. The expected count is thus
  // the held append, a full queue of appends and this one replace.
  for (int i = 0; i < 100; ++i) writer.replace(dir / "settings.json", std::to_string(i));
  EXPECT_EQ(writer.jobs(), 1u + writer.limits().max_queued_appends + 1u);
  // Opened before the writer goes out of scope, so that its destructor finds a thread that can
  // move on.
  gates->open("log.txt");
}

TEST_F(FileWriterTest, TheDestructorWaitsBoundedlyForQueuedJobs) {
  {
    FileWriter writer(loop, time);
    // No wait_idle() follows: the destructor at the end of this block is all that gives the job
    // time to reach the disk.
    writer.replace(dir / "record.json", "stopped\n");
  }
  EXPECT_EQ(testing_support::read_file(dir / "record.json"), "stopped\n")
      << "a STOP's record written just before the program ends is not lost";

  gates->close("hung.json");
  {
    store::WriterLimits limits;
    limits.quit_wait_ms = 100;
    FileWriter writer(loop, time, limits, gated());
    writer.replace(dir / "hung.json", "never\n", told.as("hung"));
    ASSERT_TRUE(gates->wait_until_held("hung.json"));
  }  // returns although the thread is held
  // The thread left behind can now finish its job, and any outcome it still tried to tell would
  // show up in the run of the loop below.
  gates->open("hung.json");
  // The condition is never true, so the loop runs for the full 200 ms and a late outcome has time
  // to arrive.
  loop.run_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(told.list.empty()) << "nothing is told once the writer is gone";
}

TEST_F(FileWriterTest, AFailingPerformIsToldAsAFailure) {
  // Stands in for the file operations and shows both ways to fail: a returned text that is not
  // empty, and an exception, whose message becomes the error. The second job also shows that the
  // thread goes on after a failure.
  FileWriter writer(loop, time, {}, [](const WriteJob& job) -> std::string {
    if (job.path.filename() == "throws") throw std::runtime_error("no memory");
    return "Cannot write " + job.path.string() + ": No space left on device";
  });
  std::vector<WriteOutcome> outcomes;
  writer.append(append_job(dir / "full", "x\n"), [&](const WriteOutcome& o) { outcomes.push_back(o); });
  writer.append(append_job(dir / "throws", "x\n"), [&](const WriteOutcome& o) { outcomes.push_back(o); });
  ASSERT_TRUE(settle([&] { return outcomes.size() == 2; }));
  EXPECT_EQ(outcomes[0].kind, Kind::failed);
  EXPECT_EQ(outcomes[0].error, "Cannot write " + (dir / "full").string() + ": No space left on device");
  EXPECT_EQ(outcomes[1].kind, Kind::failed);
  EXPECT_EQ(outcomes[1].error, "no memory");
}

// ---- The file operations themselves ----

TEST_F(FileWriterTest, AnAppendStartsOnALineOfItsOwnAfterALineCutShort) {
  const auto path = dir.write("log.txt", "2026-03-02 07:27:00+0100\tPlayed\tAlert\tale");
  // An empty string means success. The file ends without a newline, so one is put in before the
  // new text; otherwise the two events would run together on one line.
  EXPECT_EQ(store::perform_write(append_job(path, "next event\n")), "");
  EXPECT_EQ(testing_support::read_file(path),
            "2026-03-02 07:27:00+0100\tPlayed\tAlert\tale\nnext event\n");
  EXPECT_EQ(store::perform_write(append_job(path, "another\n")), "");
  EXPECT_EQ(testing_support::read_file(path),
            "2026-03-02 07:27:00+0100\tPlayed\tAlert\tale\nnext event\nanother\n")
      << "a whole last line gets no empty line after it";
}

TEST_F(FileWriterTest, OnlyRegularFilesAreWrittenAndNoneIsWaitedFor) {
  std::filesystem::create_directory(dir / "folder");
  // No one reads this FIFO, so a plain blocking open for writing would wait for a reader and hang
  // the test.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((dir / "read fifo").c_str(), 0644), 0);
  // A FIFO that someone reads opens for writing at once: it is refused after the open.
  const int reader = ::open((dir / "read fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // A write to /dev/full fails for lack of space. The error expected below is about the kind of
  // file instead, so the refusal has to come before any write, and the link has to be followed to
  // see what it names.
  std::filesystem::create_symlink("/dev/full", dir / "device");
  struct Case {
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"folder", (dir / "folder").string() + " is a folder, not a file"},
      {"fifo", (dir / "fifo").string() + " is not a regular file"},
      {"read fifo", (dir / "read fifo").string() + " is not a regular file"},
      {"device", (dir / "device").string() + " is not a regular file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store::perform_write(append_job(dir / c.name, "x\n")), c.expected) << c.name;
  }
  char buf[8];
  // Zero means no writer has the FIFO open, and -1 that nothing is there to read; only a positive
  // count would mean that bytes got in.
  EXPECT_LE(::read(reader, buf, sizeof buf), 0) << "nothing was written into the FIFO";
  ::close(reader);
}

TEST_F(FileWriterTest, AFileThatWouldPassItsBoundMovesItsLinesToTheOlderFile) {
  WriteJob job = append_job(dir / "log.txt", "");
  job.older_path = dir / "log.1.txt";
  // The check counts the text about to be added. Five of the first lines make 90 bytes and a sixth
  // would make 108, so the lines move to the older file before it is written.
  job.max_bytes = 100;
  std::string all;
  for (int i = 0; i < 40; ++i) {
    job.text = "line " + std::to_string(i) + " of the log\n";  // 17 or 18 bytes
    all += job.text;
    ASSERT_EQ(store::perform_write(job), "") << i;
    const auto size = std::filesystem::file_size(dir / "log.txt");
    ASSERT_LE(size, 100u) << i;
    // The older file does not exist until the first move, so its size can be checked only from
    // then on.
    if (std::filesystem::exists(dir / "log.1.txt")) {
      ASSERT_LE(std::filesystem::file_size(dir / "log.1.txt"), 100u) << i;
    }
  }
  // Together, the newest lines with none lost between the two files.
  const std::string kept = testing_support::read_file(dir / "log.1.txt") +
                           testing_support::read_file(dir / "log.txt");
  ASSERT_GT(kept.size(), 100u);
  // What the two files hold, older one first, must be exactly the end of everything written. A
  // line lost, doubled or out of order between them would break the match.
  EXPECT_EQ(all.substr(all.size() - kept.size()), kept);
  const std::string current = testing_support::read_file(dir / "log.txt");
  EXPECT_EQ(current.substr(current.size() - 19), "line 39 of the log\n") << "the newest is last";
}

TEST_F(FileWriterTest, AFileGrownPastTheBoundKeepsOnlyItsNewestLinesInTheOlderFile) {
  // Three times the bound, as a file copied in or grown by an older program may be.
  std::string big;
  for (int i = 0; big.size() < 3000; ++i) big += "old line " + std::to_string(i) + "\n";
  dir.write("log.txt", big);
  dir.write("log.1.txt", "the older file before\n");
  WriteJob job = append_job(dir / "log.txt", "the newest\n");
  job.older_path = dir / "log.1.txt";
  job.max_bytes = 1000;
  ASSERT_EQ(store::perform_write(job), "");
  const std::string older = testing_support::read_file(dir / "log.1.txt");
  EXPECT_LE(older.size(), 1000u);
  EXPECT_GT(older.size(), 900u);
  // Being the tail of the big file also shows that the older file's former text was replaced and
  // not added to.
  EXPECT_EQ(big.substr(big.size() - older.size()), older) << "its newest whole lines";
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // first line kept was not cut in the middle.
  EXPECT_EQ(older.rfind("old line", 0), 0u);
  EXPECT_EQ(testing_support::read_file(dir / "log.txt"), "the newest\n");
}

TEST_F(FileWriterTest, AReplaceLeavesNoTemporaryFileAndTakesTheModeGiven) {
  // Named as a temporary file of record.json would be. The listing below expects record.json
  // alone, so the replace must clear away this leftover as well as its own temporary file.
  dir.write(".record.json.AbC123", "left by a replace that was killed");
  dir.write("record.json", "old");
  WriteJob job;
  job.kind = WriteJob::Kind::replace;
  job.path = dir / "record.json";
  job.text = "new";
  job.mode = 0600;
  job.permissions = platform::Permissions::exactly;
  ASSERT_EQ(store::perform_write(job), "");
  EXPECT_EQ(testing_support::read_file(dir / "record.json"), "new");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, (std::vector<std::string>{"record.json"}));
  struct stat st {};
  ASSERT_EQ(stat((dir / "record.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::filesystem::create_directory(dir / "a folder");
  // The rest of the job stays as it was, so only the target differs from the replace that
  // succeeded.
  job.path = dir / "a folder";
  EXPECT_NE(store::perform_write(job), "") << "a folder is not replaced";
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a folder"));
}

}  // namespace
