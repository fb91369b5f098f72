/*
 * Reads each requested path on a detached thread and hands the one result to everyone who asked
 * for that path meanwhile. The waiting map holds the callbacks and also counts the readers: load
 * enters a path before starting its thread, and the reader removes it when the read ends. Threads
 * co-own this state, so they can finish after the loader is gone.
 */
#include "audio/file_loader.hpp"

#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "audio/quiet_thread.hpp"

namespace audio {

struct FileLoader::Shared {
  Read read;
  size_t max_readers;
  std::mutex mutex;
  bool closed = false;
  // Reads under way, by path, with everyone waiting for each.
  std::map<std::string, std::vector<Done>> waiting;
};

FileLoader::FileLoader(Read read, size_t max_readers) : shared_(std::make_shared<Shared>()) {
  shared_->read = std::move(read);
  shared_->max_readers = max_readers;
}

FileLoader::~FileLoader() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->closed = true;
  // Only the callbacks go; the keys stay, because a reader still at work looks up its entry and
  // uses it unchecked.
  for (auto& [path, waiters] : shared_->waiting) waiters.clear();
}

size_t FileLoader::readers() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->waiting.size();
}

void FileLoader::load(const std::string& path, Done done) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    auto it = shared_->waiting.find(path);
    if (it != shared_->waiting.end()) {
      it->second.push_back(std::move(done));
      return;
    }
    if (shared_->waiting.size() < shared_->max_readers) {
      shared_->waiting[path].push_back(std::move(done));
      // A moved-from function has no specified state; null marks the request as accepted for the
      // test below.
      done = nullptr;
    }
  }
  if (done) {
    done(SoundFileResult::failure("Too many sound files are still being read"));
    return;
  }
  std::shared_ptr<Shared> shared = shared_;
  // Detached: a reader stalled in the kernel must never be waited for, not even at exit.
  std::thread reader;
  try {
    reader = start_quiet_thread([shared, path] {
      SoundFileResult result;
      try {
        result = shared->read(path);
      } catch (const std::exception& e) {  // no memory for the file, say
        result = SoundFileResult::failure(e.what());
      }
      // Taken out under the lock but called after it is released, so a callback may call load
      // again without deadlock.
      std::vector<Done> waiters;
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        auto it = shared->waiting.find(path);
        waiters.swap(it->second);
        shared->waiting.erase(it);
        if (shared->closed) waiters.clear();
      }
      for (Done& d : waiters) d(result);
    });
  } catch (const std::system_error& e) {
    // Other loads may have joined this path since the lock was released, so all of them are told.
    std::vector<Done> waiters;
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      waiters.swap(shared->waiting[path]);
      shared->waiting.erase(path);
    }
    for (Done& d : waiters)
      d(SoundFileResult::failure(std::string("Cannot start a reader: ") + e.what()));
    return;
  }
  reader.detach();
}

}  // namespace audio
