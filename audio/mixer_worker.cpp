#include "audio/mixer_worker.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "audio/quiet_thread.hpp"

namespace audio {

namespace {

struct Command {
  enum class Kind { open, play, stop, quit };
  Kind kind = Kind::stop;
  std::uint64_t seq = 0;
  SoundData sound;

  static Command of(Kind kind, std::uint64_t seq = 0, SoundData sound = {}) {
    Command c;
    c.kind = kind;
    c.seq = seq;
    c.sound = std::move(sound);
    return c;
  }
};

}  // namespace

// Nothing asked for this long, the mixer is told it is idle.
constexpr std::chrono::seconds kIdleAfter{2};

struct MixerWorker::Shared {
  std::unique_ptr<Mixer> mixer;
  Answered answered;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable ended;
  std::deque<Command> queue;
  std::uint64_t wanted = 0;  // the play that should sound; 0 after a stop
  bool finished = false;
  std::thread thread;
  std::atomic<std::uint64_t> done{0};  // commands finished
  std::uint64_t sounding = 0;          // the play last started; touched by the worker only

  void push(Command c) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // A play comes only through the inlet, for the play wanted.
      if (c.kind == Command::Kind::play && c.seq != wanted) return;
      // A stop of one play leaves a later one wanted.
      if (c.kind == Command::Kind::stop && (c.seq == 0 || c.seq == wanted)) wanted = 0;
      if (c.kind == Command::Kind::quit) wanted = 0;
      drop_unwanted_plays();
      queue.push_back(std::move(c));
    }
    wake.notify_one();
  }

  void want(std::uint64_t seq) {
    std::lock_guard<std::mutex> lock(mutex);
    wanted = seq;
    drop_unwanted_plays();
  }

  // Queued plays that can no longer sound are dropped with their bytes: behind a worker
  // stuck in the sound server, each later bell would otherwise keep its file in memory.
  // Called with the mutex held.
  void drop_unwanted_plays() {
    for (auto it = queue.begin(); it != queue.end();) {
      if (it->kind == Command::Kind::play && it->seq != wanted) {
        it = queue.erase(it);
      } else {
        ++it;
      }
    }
  }

  void run() {
    while (true) {
      Command c;
      {
        std::unique_lock<std::mutex> lock(mutex);
        if (!wake.wait_for(lock, kIdleAfter, [this] { return !queue.empty(); })) {
          lock.unlock();
          try {
            mixer->idle();
          } catch (const std::exception&) {
          }
          ++done;
          continue;
        }
        c = std::move(queue.front());
        queue.pop_front();
        if (c.kind == Command::Kind::play && c.seq != wanted) {
          ++done;  // skipped
          continue;
        }
      }
      try {
        if (!perform(c)) return;
      } catch (const std::exception& e) {
        // Nothing may leave the thread; a play that threw is answered as failed.
        if (c.kind == Command::Kind::play) answered(c.seq, PlayResult::failure(e.what()));
      }
      ++done;
    }
  }

  // Carries out one command; false once the worker has ended.
  bool perform(const Command& c) {
    std::string error;
    switch (c.kind) {
      case Command::Kind::open:
        mixer->open(error);
        break;
      case Command::Kind::play: {
        const bool started = mixer->play(c.sound, error);
        if (started) sounding = c.seq;
        answered(c.seq, started ? PlayResult::started_ok()
                        : mixer->no_output() ? PlayResult::unavailable(error)
                                             : PlayResult::failure(error));
        break;
      }
      case Command::Kind::stop:
        // A stop of one play halts it only while it is the one that sounds.
        if (c.seq == 0 || c.seq == sounding) {
          mixer->halt();
          sounding = 0;
        }
        break;
      case Command::Kind::quit:
        try {
          mixer->close();
        } catch (const std::exception&) {
          // Ending regardless: the process is on its way out.
        }
        {
          std::lock_guard<std::mutex> lock(mutex);
          finished = true;
        }
        ended.notify_all();
        return false;
    }
    return true;
  }
};

MixerWorker::MixerWorker(std::unique_ptr<Mixer> mixer, Answered answered)
    : shared_(std::make_shared<Shared>()) {
  shared_->mixer = std::move(mixer);
  shared_->answered = std::move(answered);
  std::shared_ptr<Shared> shared = shared_;
  shared_->thread = start_quiet_thread([shared] { shared->run(); });
}

MixerWorker::~MixerWorker() {
  shared_->push(Command::of(Command::Kind::quit));
  std::unique_lock<std::mutex> lock(shared_->mutex);
  const bool done = shared_->ended.wait_for(lock, std::chrono::milliseconds(kQuitWaitMs),
                                            [this] { return shared_->finished; });
  lock.unlock();
  // The thread holds the shared state itself, so a worker left behind stays safe.
  if (done) {
    shared_->thread.join();
  } else {
    shared_->thread.detach();
  }
}

void MixerWorker::open() { shared_->push(Command::of(Command::Kind::open)); }

void MixerWorker::Inlet::play(std::uint64_t seq, SoundData sound) const {
  shared_->push(Command::of(Command::Kind::play, seq, std::move(sound)));
}

void MixerWorker::want(std::uint64_t seq) { shared_->want(seq); }

void MixerWorker::stop() { shared_->push(Command::of(Command::Kind::stop)); }

void MixerWorker::stop(std::uint64_t seq) { shared_->push(Command::of(Command::Kind::stop, seq)); }

std::uint64_t MixerWorker::progress() const { return shared_->done.load(); }

}  // namespace audio
