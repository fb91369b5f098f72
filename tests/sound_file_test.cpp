// Reading a bell's sound file: what cannot be read at once is refused at once,
// on the opened descriptor; and the reader threads that may stall on a share.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "audio/audio_output.hpp"
#include "audio/file_loader.hpp"
#include "audio/sound_file.hpp"
#include "support/temp_dir.hpp"

namespace {

using audio::FileLoader;
using audio::SoundFileResult;
using testing_support::TempDir;
using Status = SoundFileResult::Status;

// Runs a read on a thread of its own, so a read that blocks fails the test
// instead of hanging it; the thread is left behind in that case.
std::optional<SoundFileResult> read_within(const std::string& path, size_t max_bytes,
                                           std::chrono::seconds limit = std::chrono::seconds(10)) {
  // The promise is shared with the reader because a late read may finish after this function has
  // returned. A future from a promise, unlike one from std::async, does not block in its
  // destructor, so giving up after the limit really returns.
  auto promise = std::make_shared<std::promise<SoundFileResult>>();
  std::future<SoundFileResult> future = promise->get_future();
  // Path and bound are captured by value: the detached thread may still be using them when the
  // caller's own are gone.
  std::thread([promise, path, max_bytes] {
    promise->set_value(audio::read_sound_file(path, max_bytes));
  }).detach();
  // An empty optional means the read was still going at the limit, which is different from a read
  // that came back with a failure.
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// A listening Unix socket at a path, closed at the end of the scope.
class ListeningSocket {
 public:
  // A constructor cannot return a failure, so the outcome is kept in bound_ and the test asks for
  // it before relying on the socket.
  explicit ListeningSocket(const std::filesystem::path& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The size argument keeps the copy inside sun_path and leaves room for the terminating zero.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    // The && chain stops at the first step that fails, so bind and listen are not tried on a
    // descriptor that was not opened.
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
             listen(fd_, 1) == 0;
  }
  // Closing ends the listening but does not remove the socket's name from its folder.
  ~ListeningSocket() {
    if (fd_ >= 0) close(fd_);
  }
  bool bound() const { return bound_; }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

// The label is also the suffix of the generated test name, so it must be unique and made of
// letters, digits and underscores. The test body compares it with "ListeningSocket" as well, so
// renaming that case means changing both places.
struct ReadCase {
  const char* label;
  // Makes the thing to read in dir and returns its path ("" when the case cannot be set up).
  std::function<std::string(const TempDir& dir)> make;
  size_t max_bytes;
  Status status;
  // Compared for failed cases alone; the "" of a missing or loaded case is not checked.
  const char* error;  // the failure's text, when failed
};
// GoogleTest finds this by the argument's type and prints the label instead of the raw bytes of
// the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class ReadSoundFile : public ::testing::TestWithParam<ReadCase> {};

// Each case goes through read_within, so a read that blocks shows up as an empty optional after
// ten seconds instead of stopping the whole run.
TEST_P(ReadSoundFile, AnswersAtOnce) {
  const ReadCase& c = GetParam();
  TempDir dir;
  // Declared after dir, so it is destroyed first: the descriptor is closed before the folder
  // object goes.
  std::unique_ptr<ListeningSocket> socket;
  std::string path;
  // This case is set up here and not through make, which can hand back a path but cannot keep the
  // socket open during the read. Its make is null and must not be called.
  if (std::string(c.label) == "ListeningSocket") {
    socket = std::make_unique<ListeningSocket>(dir / "bell.sock");
    ASSERT_TRUE(socket->bound());
    path = (dir / "bell.sock").string();
  } else {
    // If the set-up fails, make returns "", which reads as missing. The cases built by make_fifo
    // and make_sparse expect failed or loaded, so a broken set-up fails the status check instead
    // of passing unnoticed.
    path = c.make(dir);
  }
  std::optional<SoundFileResult> result = read_within(path, c.max_bytes);
  ASSERT_TRUE(result.has_value()) << "the read of " << path << " did not return";
  EXPECT_EQ(result->status, c.status) << result->error;
  if (c.status == Status::failed) {
    EXPECT_EQ(result->error, c.error);
  }
  // Bytes come with a loaded result alone; for the other outcomes the pointer must be null.
  if (c.status != Status::loaded) {
    EXPECT_EQ(result->bytes, nullptr);
  }
}

// Opening a FIFO for reading normally blocks until a writer opens it, and none does here. A reader
// that opened it in the plain blocking way would hang.
std::string make_fifo(const TempDir& dir) {
  const std::string path = (dir / "bell.mp3").string();
  return mkfifo(path.c_str(), 0600) == 0 ? path : "";
}

// truncate extends the file without writing data, so on a file system with sparse files even the
// 1.5 GB case takes next to no disk space or time.
std::string make_sparse(const TempDir& dir, off_t size) {
  const std::string path = (dir / "huge.mp3").string();
  // truncate does not create a file, so an empty one is made first.
  dir.write("huge.mp3", "");
  return truncate(path.c_str(), size) == 0 ? path : "";
}

// Units are decimal. 1001 bytes against a bound of 1000 reads as 2 kB against 1 kB, and 1500000001
// bytes round up to 1.6 GB. The bound itself is allowed: 1000 bytes with a bound of 1000 are
// loaded.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSoundFile,
    ::testing::Values(
        ReadCase{"FifoWithNoWriter", make_fifo, audio::kMaxSoundFileBytes, Status::failed,
                 "not a regular file"},
        ReadCase{"DevZero", [](const TempDir&) { return std::string("/dev/zero"); },
                 audio::kMaxSoundFileBytes, Status::failed, "not a regular file"},
        ReadCase{"Directory", [](const TempDir& d) { return d.path().string(); },
                 audio::kMaxSoundFileBytes, Status::failed, "not a regular file"},
        // Opening a socket fails at once; the system's text says why.
        ReadCase{"ListeningSocket", nullptr, audio::kMaxSoundFileBytes, Status::failed,
                 "No such device or address"},
        ReadCase{"MissingFile", [](const TempDir& d) { return (d / "gone.mp3").string(); },
                 audio::kMaxSoundFileBytes, Status::missing, ""},
        ReadCase{"BelowAFile",
                 [](const TempDir& d) { return d.write("file", "x").string() + "/bell.mp3"; },
                 audio::kMaxSoundFileBytes, Status::missing, ""},
        ReadCase{"EmptyPath", [](const TempDir&) { return std::string(); },
                 audio::kMaxSoundFileBytes, Status::missing, ""},
        // Sizes in the units a file manager shows: the file's rounded up, the bound's down,
        // so a file one byte over never reads as the bound itself.
        ReadCase{"OverTheCap", [](const TempDir& d) { return make_sparse(d, (64 << 20) + 1); },
                 audio::kMaxSoundFileBytes, Status::failed,
                 "the file is 68 MB; Tolvane takes sound files up to 67 MB"},
        ReadCase{"TenMinutesOfWav", [](const TempDir& d) { return make_sparse(d, 105840044); },
                 audio::kMaxSoundFileBytes, Status::failed,
                 "the file is 106 MB; Tolvane takes sound files up to 67 MB"},
        ReadCase{"AFilm", [](const TempDir& d) { return make_sparse(d, 1500000001); },
                 audio::kMaxSoundFileBytes, Status::failed,
                 "the file is 1.6 GB; Tolvane takes sound files up to 67 MB"},
        ReadCase{"OneByteOverASmallCap", [](const TempDir& d) { return make_sparse(d, 1001); },
                 1000, Status::failed, "the file is 2 kB; Tolvane takes sound files up to 1 kB"},
        ReadCase{"AtASmallCap", [](const TempDir& d) { return make_sparse(d, 1000); }, 1000,
                 Status::loaded, ""}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

TEST(ReadSoundFileTest, ReadsAnMp3WholeIntoMemory) {
  TempDir dir;
  // Half a second of a 440 Hz tone is made as WAV and then encoded. The && makes a failure of
  // either program show in the exit status, and the quotes keep paths with spaces whole.
  const std::string cmd = "sox -n -r 44100 -c 2 -b 16 '" + (dir / "t.wav").string() +
                          "' synth 0.5 sine 440 && lame --quiet '" + (dir / "t.wav").string() +
                          "' '" + (dir / "bell.mp3").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "sox and lame are needed to make the fixture";
  const std::string want = testing_support::read_file(dir / "bell.mp3");
  // Guards the comparison below: an empty or nearly empty encoding would otherwise match without
  // proving much.
  ASSERT_GT(want.size(), 1000u);
  std::optional<SoundFileResult> result = read_within((dir / "bell.mp3").string(), 1 << 20);
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->status, Status::loaded) << result->error;
  // Stops the test before the pointer is followed on the next line.
  ASSERT_NE(result->bytes, nullptr);
  EXPECT_EQ(*result->bytes, want);
}

// A name without a folder is looked for where Tolvane starts, then beside the program;
// a path that names its folder only there.
TEST(ReadSoundFileTest, NameWithoutAFolderIsAlsoLookedForBesideTheProgram) {
  // The same name holds different text in the two folders, so the bytes that come back tell which
  // file was read.
  TempDir start, program;
  program.write("alert.mp3", "beside the program");
  program.write("worship.mp3", "beside the program");
  start.write("worship.mp3", "where it started");
  std::filesystem::create_directory(program / "sounds");
  program.write("sounds/end.mp3", "in a folder beside the program");
  // The working directory belongs to the whole process. It is put back before the first check,
  // because an ASSERT that fails returns at once and would leave later tests in this folder.
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(start.path());
  // Asked of the system after the change, since the resolved path can differ from the one given,
  // for example through a symbolic link.
  const std::string here = std::filesystem::current_path().string();
  const std::string beside = program.path().string();
  const SoundFileResult alert = audio::read_sound_file("alert.mp3", 1000, beside);
  const SoundFileResult worship = audio::read_sound_file("worship.mp3", 1000, beside);
  const SoundFileResult gone = audio::read_sound_file("gone.mp3", 1000, beside);
  // The file does exist beside the program, so the missing status shows that the second folder was
  // not tried for it.
  const SoundFileResult in_folder = audio::read_sound_file("sounds/end.mp3", 1000, beside);
  // Without the third argument there is no second folder, so the copy beside the program is not
  // found.
  const SoundFileResult nowhere_else = audio::read_sound_file("alert.mp3", 1000);
  std::filesystem::current_path(was);

  ASSERT_EQ(alert.status, Status::loaded) << alert.error;
  EXPECT_EQ(*alert.bytes, "beside the program");
  ASSERT_EQ(worship.status, Status::loaded) << worship.error;
  EXPECT_EQ(*worship.bytes, "where it started") << "the working directory comes first";
  EXPECT_EQ(gone.status, Status::missing);
  // The order is the order of the search, and looked_in_text words it in the same order.
  EXPECT_EQ(gone.looked_in, (std::vector<std::string>{here, beside}));
  EXPECT_EQ(audio::looked_in_text(gone.looked_in), " in " + here + " or in " + beside);
  EXPECT_EQ(in_folder.status, Status::missing) << "a path with a folder is taken as it is";
  EXPECT_TRUE(in_folder.looked_in.empty());
  EXPECT_EQ(nowhere_else.status, Status::missing);
  EXPECT_TRUE(nowhere_else.looked_in.empty());
}

// A read that waits until the test lets it go, as one on a stalled share does.
class Gate {
 public:
  // The arrival is counted before the wait, so the test can tell that a reader has reached the
  // gate. Readers and the test wait on the same condition variable for different things, hence
  // notify_all.
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // The gate stays open: a reader that arrives later passes without stopping.
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Gives up with false after 20 seconds, so a reader that does not come fails the test instead of
  // hanging it.
  bool wait_for_arrivals(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return arrived_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Counts arrivals in total; it does not go down when a reader passes.
  int arrived_ = 0;
  bool open_ = false;
};

// Answers handed over by reader threads.
class Answers {
 public:
  // The callback keeps a plain pointer to this object, which must therefore outlive its calls. It
  // may run on a reader thread or, for a refused load, on the thread that called load, so it takes
  // the lock.
  FileLoader::Done take(const std::string& who) {
    return [this, who](const SoundFileResult& r) {
      std::lock_guard<std::mutex> lock(mutex_);
      got_.emplace_back(who, r);
      changed_.notify_all();
    };
  }
  bool wait_for(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return got_.size() >= n; });
  }
  // Returns a copy, so the caller can go through it without the lock while further answers arrive.
  std::vector<std::pair<std::string, SoundFileResult>> got() {
    std::lock_guard<std::mutex> lock(mutex_);
    return got_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, SoundFileResult>> got_;
};

class FileLoaderTest : public ::testing::Test {
 protected:
  // Reads that stall at the gate, and are counted.
  FileLoader::Read stalling_read() {
    // Local copies of the shared pointers go into the lambda, so a reader that outlasts the
    // fixture still has a gate and a counter to use.
    auto gate = gate_;
    auto reads = reads_;
    return [gate, reads](const std::string& path) {
      // Counted before the stall, so once an arrival is seen its read is in the count.
      ++*reads;
      gate->wait();
      return SoundFileResult{Status::loaded, std::make_shared<std::string>("bytes of " + path), {}};
    };
  }
  // Loaders are local to the test bodies and so are gone by now; readers let go here have no
  // loader left to answer through.
  void TearDown() override { gate_->open(); }  // no reader is left stalled behind the test

  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  std::shared_ptr<std::atomic<int>> reads_ = std::make_shared<std::atomic<int>>(0);
  Answers answers_;
};

TEST_F(FileLoaderTest, StalledReadIsNotWaitedForAndASecondLoadOfThePathJoinsIt) {
  FileLoader loader(stalling_read());
  loader.load("share/bell.mp3", answers_.take("first"));  // returns while the read stalls
  ASSERT_TRUE(gate_->wait_for_arrivals(1));
  loader.load("share/bell.mp3", answers_.take("second"));
  // Two loads are waiting but one thread reads for both.
  EXPECT_EQ(loader.readers(), 1u);
  EXPECT_EQ(reads_->load(), 1) << "no second reader for a path whose read is under way";
  EXPECT_TRUE(answers_.got().empty());

  gate_->open();  // the share answers after all
  ASSERT_TRUE(answers_.wait_for(2));
  for (const auto& [who, r] : answers_.got()) {
    EXPECT_EQ(r.status, Status::loaded) << who;
    EXPECT_EQ(*r.bytes, "bytes of share/bell.mp3") << who;
  }
  // The answers may arrive a little before the reader is counted as ended, so the count is polled,
  // for up to 2000 times 5 ms, or 10 seconds.
  for (int i = 0; i < 2000 && loader.readers() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(loader.readers(), 0u);

  // Once that read has ended, the path is read afresh.
  loader.load("share/bell.mp3", answers_.take("third"));
  // The gate is already open, so this read does not stall; the count of two below shows that no
  // earlier result was reused.
  ASSERT_TRUE(answers_.wait_for(3));
  EXPECT_EQ(reads_->load(), 2);
}

TEST_F(FileLoaderTest, StalledReadersAreLimitedInNumber) {
  // The second argument is the limit on readers at one time, here two.
  FileLoader loader(stalling_read(), 2);
  loader.load("a.mp3", answers_.take("a"));
  loader.load("b.mp3", answers_.take("b"));
  // Both places must be taken by stalled reads before the third load is tried.
  ASSERT_TRUE(gate_->wait_for_arrivals(2));
  loader.load("c.mp3", answers_.take("c"));
  // Refused at once, on this thread.
  const auto got = answers_.got();
  // No waiting is needed: the refusal was delivered before load returned.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, "c");
  EXPECT_EQ(got[0].second.status, Status::failed);
  EXPECT_EQ(got[0].second.error, "Too many sound files are still being read");
  EXPECT_EQ(loader.readers(), 2u);
  EXPECT_EQ(reads_->load(), 2);
}

TEST_F(FileLoaderTest, ReadersTakeNoSignals) {
  auto blocked = std::make_shared<std::promise<bool>>();
  FileLoader loader([blocked](const std::string&) {
    sigset_t mask;
    // With a null set the call changes nothing and reports the mask of the thread it runs on, here
    // the reader's.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    blocked->set_value(sigismember(&mask, SIGTERM) == 1 && sigismember(&mask, SIGINT) == 1 &&
                       sigismember(&mask, SIGHUP) == 1);
    // The outcome does not matter here; a failure is delivered like any other answer, which the
    // last check waits for.
    return SoundFileResult::failure("done");
  });
  std::future<bool> answer = blocked->get_future();
  loader.load("x.mp3", answers_.take("x"));
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(answer.get()) << "a reader stalled in the kernel would swallow SIGTERM";
  ASSERT_TRUE(answers_.wait_for(1));
}

TEST_F(FileLoaderTest, LoaderGoneBeforeItsStalledReaderDeliversNothing) {
  // The reader's last hold on the loader's state goes when it has finished with
  // it, answers included; then this token is released.
  auto ended = std::make_shared<std::promise<void>>();
  // The deleter runs when the last copy goes, even though the pointer held is null, so the token
  // works purely as an end signal.
  std::shared_ptr<void> token(nullptr, [ended](void*) { ended->set_value(); });
  std::future<void> reader_done = ended->get_future();
  {
    FileLoader loader([gate = gate_, token](const std::string&) {
      gate->wait();
      return SoundFileResult{Status::loaded, std::make_shared<std::string>("late"), {}};
    });
    // Drops the test's own copy; from here the token lives in the read function alone, and its
    // release means that function has been destroyed.
    token.reset();
    loader.load("share/bell.mp3", answers_.take("orphan"));
    // Makes sure the read is under way before the scope destroys the loader.
    ASSERT_TRUE(gate_->wait_for_arrivals(1));
  }
  gate_->open();
  // The emptiness check below would prove nothing while the reader could still deliver, so its end
  // is awaited first.
  ASSERT_EQ(reader_done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(answers_.got().empty()) << "an answer reached a loader that had gone";
}

}  // namespace
