// The player's order of events, with a mixer and reads that the test holds:
// the last play wins, stop drops what has not started, and an answer that
// comes after its bound is dropped. Outcomes come back only through the loop.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "audio/audio_player.hpp"
#include "support/fake_time.hpp"
#include "support/manual_loop.hpp"

namespace {

using audio::PlayResult;
using audio::SoundFileResult;
using Kind = PlayResult::Kind;

// Paths that wait until the test lets them go.
class Gates {
 public:
  void close(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_.insert(path);
  }
  void open(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_.erase(path);
    changed_.notify_all();
  }
  void open_all() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_.clear();
    changed_.notify_all();
  }
  void pass(const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_[path];
    changed_.notify_all();
    changed_.wait(lock, [&] { return closed_.count(path) == 0; });
    --waiting_[path];
  }
  bool wait_until_held(const std::string& path, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return waiting_[path] > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> closed_;
  std::map<std::string, int> waiting_;
};

// What the worker asked of the sound library, in order.
struct Calls {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> list;
  bool signals_blocked = false;

  void add(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex);
    list.push_back(call);
    changed.notify_all();
  }
  std::vector<std::string> get() {
    std::lock_guard<std::mutex> lock(mutex);
    return list;
  }
  bool wait_for(const std::string& call) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] {
      return std::find(list.begin(), list.end(), call) != list.end();
    });
  }
};

class FakeMixer final : public audio::Mixer {
 public:
  FakeMixer(std::shared_ptr<Calls> calls, std::shared_ptr<Gates> gates)
      : calls_(std::move(calls)), gates_(std::move(gates)) {}
  bool open(std::string&) override {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    calls_->signals_blocked = sigismember(&mask, SIGTERM) == 1;
    calls_->add("open");
    return true;
  }
  bool play(const audio::SoundData& sound, std::string& error) override {
    gates_->pass("play " + sound.path);
    calls_->add("play " + sound.path);
    if (sound.bytes->rfind("broken ", 0) == 0) {
      error = "Unrecognized audio format";
      return false;
    }
    return true;
  }
  void halt() override { calls_->add("halt"); }
  void close() override { calls_->add("close"); }

 private:
  std::shared_ptr<Calls> calls_;
  std::shared_ptr<Gates> gates_;
};

// The bytes of each file read, watched without being kept: whether anything still holds them.
class Sounds {
 public:
  void remember(const std::string& path, const std::shared_ptr<const std::string>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    read_[path] = bytes;
  }
  bool held(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = read_.find(path);
    return it != read_.end() && !it->second.expired();
  }
  // Whether nothing holds them within a while (the reader's thread lets its copy go as it ends).
  bool let_go(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (held(path)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<const std::string>> read_;
};

// Two bounds told apart: a pending 6 s timer shows a sound was handed to the worker.
constexpr int kReadMs = 5000;
constexpr int kPlayMs = 6000;

class AudioWorkerTest : public ::testing::Test {
 protected:
  AudioWorkerTest() {
    auto gates = gates_;
    auto reads = reads_;
    auto sounds = sounds_;
    player_ = std::make_unique<audio::AudioPlayer>(
        loop_, time_, std::make_unique<FakeMixer>(calls_, gates_),
        audio::PlayLimits{kReadMs, kPlayMs}, [gates, reads, sounds](const std::string& path) {
          ++*reads;
          gates->pass("read " + path);
          if (path.find("missing") != std::string::npos) {
            return SoundFileResult{SoundFileResult::Status::missing, nullptr, {}};
          }
          if (path.find("fifo") != std::string::npos)
            return SoundFileResult::failure("not a regular file");
          // The file's bytes: its kind, then its path.
          const char* kind = path.find("broken") != std::string::npos  ? "broken "
                             : path.find("noise") != std::string::npos ? "noise "
                             : path.find("quiet") != std::string::npos ? "quiet "
                                                                       : "sound ";
          return SoundFileResult{SoundFileResult::Status::loaded,
                                 std::make_shared<std::string>(kind + path), {}};
        },
        [gates, sounds](const std::string& bytes) {
          const std::string path = bytes.substr(bytes.find(' ') + 1);
          gates->pass("decode " + path);
          audio::DecodedSound sound;
          if (bytes.rfind("noise ", 0) == 0) {
            sound.problem = audio::kNotPlayable;
            return sound;
          }
          // What the worker is handed, watched while it is held.
          auto decoded = std::make_shared<const std::string>(bytes);
          sounds->remember(path, decoded);
          sound.wav = decoded;
          sound.seconds = 2.5;
          sound.silent = bytes.rfind("quiet ", 0) == 0;
          return sound;
        });
  }
  ~AudioWorkerTest() override {
    gates_->open_all();  // nothing is left stalled behind the test
    player_.reset();
  }

  // Asks for a play; its outcomes are gathered under the name.
  audio::SoundId play(const std::string& path) {
    const size_t before = outcomes_.size();
    const audio::SoundId id = player_->play_file(
        path, [this, path](const PlayResult& r) { outcomes_.emplace_back(path, r); });
    EXPECT_EQ(outcomes_.size(), before) << "an outcome inside play_file";
    return id;
  }
  // Asks for a chosen file's check; its answers are gathered under the name.
  void check(const std::string& path) {
    const size_t before = checks_.size();
    player_->check_file(path, [this, path](const std::string& p) { checks_.emplace_back(path, p); });
    EXPECT_EQ(checks_.size(), before) << "an answer inside check_file";
  }
  std::vector<std::string> checks_for(const std::string& path) const {
    std::vector<std::string> out;
    for (const auto& [p, problem] : checks_) {
      if (p == path) out.push_back(problem);
    }
    return out;
  }
  bool wait_for_check(const std::string& path) {
    return loop_.run_until([&] { return !checks_for(path).empty(); });
  }
  // Runs the loop (which arms a play's bound once its file is read) until a read or play is
  // held at its gate.
  bool held(const std::string& gate) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      loop_.run_pending();
      if (gates_->wait_until_held(gate, std::chrono::milliseconds(10))) return true;
    }
    return false;
  }
  std::vector<PlayResult> outcomes_for(const std::string& path) const {
    std::vector<PlayResult> out;
    for (const auto& [p, r] : outcomes_) {
      if (p == path) out.push_back(r);
    }
    return out;
  }
  bool wait_for_outcome(const std::string& path) {
    return loop_.run_until([&] { return !outcomes_for(path).empty(); });
  }
  // Runs the loop until the worker has asked the library for this call.
  bool wait_for_call(const std::string& call) {
    bool seen = calls_->wait_for(call);
    loop_.run_pending();
    return seen;
  }

  testing_support::ManualLoop loop_;
  testing_support::FakeTime time_;
  std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
  std::shared_ptr<Gates> gates_ = std::make_shared<Gates>();
  std::shared_ptr<std::atomic<int>> reads_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<Sounds> sounds_ = std::make_shared<Sounds>();
  std::unique_ptr<audio::AudioPlayer> player_;
  std::vector<std::pair<std::string, PlayResult>> outcomes_;
  std::vector<std::pair<std::string, std::string>> checks_;
};

TEST_F(AudioWorkerTest, PlayStartsOnTheWorkerAndIsAnsweredThroughTheLoop) {
  player_->open_output();
  play("a.mp3");
  ASSERT_TRUE(wait_for_outcome("a.mp3"));
  ASSERT_EQ(outcomes_for("a.mp3").size(), 1u);
  EXPECT_EQ(outcomes_for("a.mp3")[0].kind, Kind::started);
  EXPECT_EQ(calls_->get(), (std::vector<std::string>{"open", "play a.mp3"}));
  EXPECT_TRUE(calls_->signals_blocked) << "the worker and SDL's threads take no signals";
  EXPECT_EQ(time_.pending(), 0u) << "its bound is cancelled";
}

// A file read is handed to the worker by its reader: the sound begins whether or not the
// loop has had a turn since (a bell is not held up by a loop busy with its list).
TEST_F(AudioWorkerTest, ReadFileGoesToTheWorkerWithoutWaitingForTheLoop) {
  play("a.mp3");
  ASSERT_TRUE(calls_->wait_for("play a.mp3"));
  EXPECT_TRUE(outcomes_.empty());
  ASSERT_TRUE(wait_for_outcome("a.mp3"));
  EXPECT_EQ(outcomes_for("a.mp3")[0].kind, Kind::started);
  EXPECT_EQ(time_.pending(), 0u) << "its bounds are cancelled";
}

TEST_F(AudioWorkerTest, OutcomesOfEachKind) {
  for (const char* path : {"missing.mp3", "fifo.mp3", "noise.mp3", "broken.mp3", "quiet.mp3",
                           "sound.mp3"}) {
    play(path);
    ASSERT_TRUE(wait_for_outcome(path)) << path;
  }
  EXPECT_EQ(outcomes_for("missing.mp3")[0].kind, Kind::missing);
  EXPECT_EQ(outcomes_for("fifo.mp3")[0].kind, Kind::failed);
  EXPECT_EQ(outcomes_for("fifo.mp3")[0].error, "not a regular file");
  EXPECT_EQ(outcomes_for("noise.mp3")[0].kind, Kind::failed);
  EXPECT_EQ(outcomes_for("noise.mp3")[0].error, audio::kNotPlayable) << "the decoder's answer";
  EXPECT_EQ(outcomes_for("broken.mp3")[0].kind, Kind::failed);
  EXPECT_EQ(outcomes_for("broken.mp3")[0].error, "Unrecognized audio format");
  // A silent sound plays as it is, and its answer says it is silent.
  EXPECT_EQ(outcomes_for("quiet.mp3")[0].kind, Kind::started);
  EXPECT_TRUE(outcomes_for("quiet.mp3")[0].silent);
  EXPECT_EQ(outcomes_for("sound.mp3")[0].kind, Kind::started);
  EXPECT_FALSE(outcomes_for("sound.mp3")[0].silent);
  EXPECT_EQ(calls_->get(),
            (std::vector<std::string>{"play broken.mp3", "play quiet.mp3", "play sound.mp3"}))
      << "only what was read and decoded is played";
}

TEST_F(AudioWorkerTest, LastPlayWinsOverOneStillReading) {
  gates_->close("read slow.mp3");
  play("slow.mp3");
  ASSERT_TRUE(held("read slow.mp3"));
  play("quick.mp3");
  ASSERT_TRUE(wait_for_outcome("quick.mp3"));
  ASSERT_EQ(outcomes_for("slow.mp3").size(), 1u);
  EXPECT_EQ(outcomes_for("slow.mp3")[0].kind, Kind::replaced);
  EXPECT_EQ(outcomes_for("quick.mp3")[0].kind, Kind::started);

  gates_->open("read slow.mp3");  // its read ends after all; it must not sound
  play("marker.mp3");
  ASSERT_TRUE(wait_for_outcome("marker.mp3"));
  EXPECT_EQ(calls_->get(), (std::vector<std::string>{"play quick.mp3", "play marker.mp3"}));
  EXPECT_EQ(outcomes_for("slow.mp3").size(), 1u) << "one outcome per request";
}

TEST_F(AudioWorkerTest, LastPlayWinsOverOneQueuedBehindABusyWorker) {
  gates_->close("play first.mp3");
  play("first.mp3");
  ASSERT_TRUE(held("play first.mp3"));
  play("second.mp3");  // read, then queued behind the busy worker
  ASSERT_TRUE(loop_.run_until([&] { return time_.pending_with_delay(kPlayMs) == 1; }));
  play("third.mp3");
  loop_.run_pending();
  ASSERT_EQ(outcomes_for("second.mp3").size(), 1u);
  gates_->open("play first.mp3");
  ASSERT_TRUE(wait_for_outcome("third.mp3"));
  EXPECT_EQ(outcomes_for("first.mp3")[0].kind, Kind::replaced);
  EXPECT_EQ(outcomes_for("second.mp3")[0].kind, Kind::replaced);
  EXPECT_EQ(outcomes_for("third.mp3")[0].kind, Kind::started);
  const std::vector<std::string> calls = calls_->get();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "play second.mp3"), 0)
      << "skipped, never played";
  EXPECT_EQ(calls.back(), "play third.mp3");
}

TEST_F(AudioWorkerTest, StopDropsARequestNotYetStartedAndHalts) {
  gates_->close("read bell.mp3");
  play("bell.mp3");
  ASSERT_TRUE(held("read bell.mp3"));
  player_->stop();  // returns at once, the halt is queued
  loop_.run_pending();
  ASSERT_EQ(outcomes_for("bell.mp3").size(), 1u);
  EXPECT_EQ(outcomes_for("bell.mp3")[0].kind, Kind::replaced);
  ASSERT_TRUE(wait_for_call("halt"));
  gates_->open("read bell.mp3");
  play("marker.mp3");
  ASSERT_TRUE(wait_for_outcome("marker.mp3"));
  EXPECT_EQ(calls_->get(), (std::vector<std::string>{"halt", "play marker.mp3"}));
}

TEST_F(AudioWorkerTest, ReadThatStallsFailsAtItsBoundAndTheFileIsTriedAfresh) {
  gates_->close("read share.mp3");
  play("share.mp3");
  ASSERT_TRUE(held("read share.mp3"));
  time_.advance_ms(4999);
  loop_.run_pending();
  EXPECT_TRUE(outcomes_for("share.mp3").empty());
  time_.advance_ms(1);
  loop_.run_pending();
  ASSERT_EQ(outcomes_for("share.mp3").size(), 1u);
  EXPECT_EQ(outcomes_for("share.mp3")[0].kind, Kind::failed);
  EXPECT_EQ(outcomes_for("share.mp3")[0].error, "the file was not read within 5 seconds");
  EXPECT_EQ(player_->readers(), 1u) << "the stalled reader is left to itself";

  // The share comes back: the stalled read ends, its answer is dropped, and a
  // later play of the same file reads it again.
  gates_->open("read share.mp3");
  for (int i = 0; i < 2000 && player_->readers() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  loop_.run_pending();
  EXPECT_EQ(outcomes_for("share.mp3").size(), 1u) << "the late read is not an outcome";
  play("share.mp3");
  ASSERT_TRUE(loop_.run_until([&] { return outcomes_for("share.mp3").size() == 2; }));
  EXPECT_EQ(outcomes_for("share.mp3")[1].kind, Kind::started);
  EXPECT_EQ(reads_->load(), 2);
}

TEST_F(AudioWorkerTest, LateAnswerFromAStuckWorkerIsDropped) {
  gates_->close("play hang.mp3");  // the sound server does not answer
  play("hang.mp3");
  ASSERT_TRUE(held("play hang.mp3"));
  loop_.run_pending();
  time_.advance_ms(kPlayMs - 1);
  loop_.run_pending();
  EXPECT_TRUE(outcomes_for("hang.mp3").empty());
  time_.advance_ms(1);
  loop_.run_pending();
  ASSERT_EQ(outcomes_for("hang.mp3").size(), 1u);
  EXPECT_EQ(outcomes_for("hang.mp3")[0].kind, Kind::failed);
  EXPECT_EQ(outcomes_for("hang.mp3")[0].error, "the sound output did not answer within 6 seconds");

  play("next.mp3");               // waits behind the stuck play
  gates_->open("play hang.mp3");  // the server answers at last
  ASSERT_TRUE(wait_for_outcome("next.mp3"));
  EXPECT_EQ(outcomes_for("hang.mp3").size(), 1u) << "the late answer is dropped";
  EXPECT_EQ(outcomes_for("next.mp3")[0].kind, Kind::started);
  // The late start is halted before the next play.
  EXPECT_EQ(calls_->get(), (std::vector<std::string>{"play hang.mp3", "halt", "play next.mp3"}));
}

TEST_F(AudioWorkerTest, PlayerWithAStuckWorkerIsDestroyedWithoutWaitingForIt) {
  gates_->close("play hang.mp3");
  play("hang.mp3");
  ASSERT_TRUE(held("play hang.mp3"));
  auto gone = std::async(std::launch::async, [this] { player_.reset(); });
  // Bounded by the worker's short wait at the end, however long the server hangs.
  ASSERT_EQ(gone.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  gates_->open_all();
  // The worker left behind finds its player gone, and nothing reaches the loop.
  EXPECT_TRUE(calls_->wait_for("close"));
  loop_.run_pending();
  EXPECT_TRUE(outcomes_for("hang.mp3").empty());
}

TEST_F(AudioWorkerTest, StuckWorkerKeepsNoSoundThatCanNoLongerPlay) {
  gates_->close("play hang.mp3");  // the sound server does not answer, for days
  play("hang.mp3");
  ASSERT_TRUE(held("play hang.mp3"));
  for (const char* path : {"first.mp3", "second.mp3", "third.mp3"}) {
    play(path);
    // Read, and queued behind the stuck worker: its play's bound is armed.
    ASSERT_TRUE(loop_.run_until([&] { return time_.pending_with_delay(kPlayMs) == 1; })) << path;
    ASSERT_TRUE(sounds_->held(path)) << path;
  }
  EXPECT_TRUE(sounds_->let_go("first.mp3")) << "a replaced sound is kept";
  EXPECT_TRUE(sounds_->let_go("second.mp3")) << "a replaced sound is kept";
  EXPECT_TRUE(sounds_->held("third.mp3")) << "the last play may still sound";
  player_->stop();
  EXPECT_TRUE(sounds_->let_go("third.mp3")) << "a stopped sound is kept";

  gates_->open("play hang.mp3");  // the server answers at last
  play("marker.mp3");
  ASSERT_TRUE(wait_for_outcome("marker.mp3"));
  EXPECT_EQ(outcomes_for("marker.mp3")[0].kind, Kind::started);
  EXPECT_EQ(calls_->get(), (std::vector<std::string>{"play hang.mp3", "halt", "play marker.mp3"}));
}

// Stopping one sound: only while it is the one asked for or sounding.
TEST_F(AudioWorkerTest, StopOfOneSoundLeavesTheSoundThatReplacedIt) {
  const audio::SoundId first = play("first.mp3");
  ASSERT_TRUE(wait_for_outcome("first.mp3"));
  const audio::SoundId second = play("second.mp3");
  ASSERT_TRUE(wait_for_outcome("second.mp3"));
  player_->stop_sound(first);  // an auto-stop of a test that a bell replaced
  play("marker.mp3");
  ASSERT_TRUE(wait_for_outcome("marker.mp3"));
  EXPECT_EQ(calls_->get(),
            (std::vector<std::string>{"play first.mp3", "play second.mp3", "play marker.mp3"}))
      << "no halt";
  EXPECT_NE(first, second);
}

TEST_F(AudioWorkerTest, StopOfTheSoundThatPlaysHaltsItAndNotTheOneStillBeingRead) {
  const audio::SoundId test = play("test.mp3");
  ASSERT_TRUE(wait_for_outcome("test.mp3"));
  gates_->close("read bell.mp3");
  play("bell.mp3");  // the test sounds on until the bell's file is read
  ASSERT_TRUE(held("read bell.mp3"));
  player_->stop_sound(test);  // Stop Now meanwhile
  ASSERT_TRUE(wait_for_call("halt"));
  EXPECT_TRUE(outcomes_for("bell.mp3").empty()) << "the bell's request stands";
  gates_->open("read bell.mp3");
  ASSERT_TRUE(wait_for_outcome("bell.mp3"));
  EXPECT_EQ(outcomes_for("bell.mp3")[0].kind, Kind::started);
  EXPECT_EQ(calls_->get(), (std::vector<std::string>{"play test.mp3", "halt", "play bell.mp3"}));
}

TEST_F(AudioWorkerTest, StopOfASoundStillBeingReadDropsItAndLeavesWhatPlays) {
  play("bell.mp3");
  ASSERT_TRUE(wait_for_outcome("bell.mp3"));
  gates_->close("read test.mp3");
  const audio::SoundId test = play("test.mp3");
  ASSERT_TRUE(held("read test.mp3"));
  player_->stop_sound(test);
  loop_.run_pending();
  ASSERT_EQ(outcomes_for("test.mp3").size(), 1u);
  EXPECT_EQ(outcomes_for("test.mp3")[0].kind, Kind::replaced);
  gates_->open("read test.mp3");
  play("marker.mp3");
  ASSERT_TRUE(wait_for_outcome("marker.mp3"));
  EXPECT_EQ(calls_->get(), (std::vector<std::string>{"play bell.mp3", "play marker.mp3"}))
      << "the test never sounds, and the bell was not halted for it";
}

// A worker that never comes back from the sound server: the second play in a row that
// it does not answer says that sound will not work until Tolvane is restarted; once it
// answers again, that is forgotten.
TEST_F(AudioWorkerTest, StuckWorkerIsToldAfterTwoUnansweredPlaysInARow) {
  const std::string stuck =
      "the sound output did not answer again: sound will not work until Tolvane is restarted";
  const std::string late = "the sound output did not answer within 6 seconds";
  // A play that the worker, held in the play of hang, does not answer within its bound.
  auto unanswered = [&](const std::string& path, const std::string& hang) {
    const size_t before = outcomes_for(path).size();
    play(path);
    // Read, and handed to the worker: its play's bound is armed.
    EXPECT_TRUE(loop_.run_until([&] { return time_.pending_with_delay(kPlayMs) == 1; })) << path;
    EXPECT_TRUE(gates_->wait_until_held("play " + hang, std::chrono::seconds(20)));
    time_.advance_ms(kPlayMs);
    loop_.run_pending();
    EXPECT_EQ(outcomes_for(path).size(), before + 1) << path;
    return outcomes_for(path).size() > before ? outcomes_for(path).back() : PlayResult();
  };
  gates_->close("play hang.mp3");
  const PlayResult first = unanswered("hang.mp3", "hang.mp3");
  EXPECT_EQ(first.error, late);
  EXPECT_TRUE(first.no_output);
  for (const char* path : {"second.mp3", "third.mp3"}) {
    const PlayResult again = unanswered(path, "hang.mp3");
    EXPECT_EQ(again.kind, Kind::failed) << path;
    EXPECT_EQ(again.error, stuck) << path;
    EXPECT_TRUE(again.no_output) << path;
  }

  gates_->open("play hang.mp3");  // the server answers at last
  play("back.mp3");
  ASSERT_TRUE(wait_for_outcome("back.mp3"));
  EXPECT_EQ(outcomes_for("back.mp3")[0].kind, Kind::started);
  gates_->close("play hang again.mp3");
  EXPECT_EQ(unanswered("hang again.mp3", "hang again.mp3").error, late)
      << "a first failure once more";
}

// A chosen file is read and decoded on a reader thread, never by the worker: what
// plays is not touched, and a worker stuck in the sound server holds no check up.
TEST_F(AudioWorkerTest, ChosenFileIsCheckedApartFromTheWorker) {
  play("playing.mp3");
  ASSERT_TRUE(wait_for_outcome("playing.mp3"));
  gates_->close("play hang.mp3");
  play("hang.mp3");
  ASSERT_TRUE(held("play hang.mp3"));
  for (const char* path : {"good.mp3", "noise.mp3", "missing.mp3", "fifo.mp3", "quiet.mp3"}) {
    check(path);
    ASSERT_TRUE(wait_for_check(path)) << path;
  }
  EXPECT_EQ(checks_for("good.mp3"), std::vector<std::string>{""});
  EXPECT_EQ(checks_for("noise.mp3"), std::vector<std::string>{audio::kNotPlayable});
  EXPECT_EQ(checks_for("quiet.mp3"), std::vector<std::string>{audio::silent_sound_text(2.5)})
      << "a silent sound is refused";
  EXPECT_EQ(checks_for("missing.mp3"), std::vector<std::string>{"file not found"});
  EXPECT_EQ(checks_for("fifo.mp3"), std::vector<std::string>{"not a regular file"});
  EXPECT_EQ(calls_->get(), (std::vector<std::string>{"play playing.mp3"}))
      << "the mixer saw nothing of the checks (the hung play is still inside it)";
  EXPECT_TRUE(outcomes_for("hang.mp3").empty());
}

TEST_F(AudioWorkerTest, ChosenFileNotReadInTimeFailsAtTheBound) {
  gates_->close("read share.mp3");
  check("share.mp3");
  ASSERT_TRUE(held("read share.mp3"));
  time_.advance_ms(kReadMs - 1);
  loop_.run_pending();
  EXPECT_TRUE(checks_for("share.mp3").empty());
  time_.advance_ms(1);
  loop_.run_pending();
  EXPECT_EQ(checks_for("share.mp3"), std::vector<std::string>{"the file was not read within 5 seconds"});
  gates_->open("read share.mp3");  // the late read is not a second answer
  for (int i = 0; i < 2000 && player_->readers() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  loop_.run_pending();
  EXPECT_EQ(checks_for("share.mp3").size(), 1u);
  EXPECT_EQ(time_.pending(), 0u);
}

}  // namespace
