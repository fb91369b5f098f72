#pragma once
// Sound files read on reader threads. A reader may stall for ever in the
// kernel (a network share that stopped answering); nobody waits for it: the
// caller bounds how long it waits for the answer, and a stalled reader is left
// to finish, or not, on its own. Readers still at work are limited in number,
// and a second load of a path whose read is still under way waits for that
// read instead of starting another, so a stalled share cannot gather threads.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "audio/sound_file.hpp"

namespace audio {

class FileLoader {
 public:
  using Read = std::function<SoundFileResult(const std::string& path)>;
  using Done = std::function<void(const SoundFileResult&)>;

  // More than a day's bells: with every file of a stalled share stuck, bells
  // kept elsewhere still load.
  static constexpr size_t kMaxReaders = 32;

  explicit FileLoader(
      Read read = [](const std::string& p) { return read_sound_file(p); },
      size_t max_readers = kMaxReaders);
  // Readers still at work go on alone; their answers go nowhere.
  ~FileLoader();
  FileLoader(const FileLoader&) = delete;
  FileLoader& operator=(const FileLoader&) = delete;

  // Reads the path; done is called once, on the reader's thread (or at once on
  // this one when too many readers are still at work). Once a read has ended,
  // the next load of that path reads it afresh.
  void load(const std::string& path, Done done);
  // Readers not yet finished.
  size_t readers() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace audio
