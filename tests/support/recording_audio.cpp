#include "support/recording_audio.hpp"

#include <sys/stat.h>

namespace testing_support {

bool RecordingAudio::open_output() {
  ++opens;
  return true;
}

bool RecordingAudio::file_exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

void RecordingAudio::play_file(const std::string& path) {
  if (!unavailable.empty()) throw audio::OutputUnavailable(unavailable);
  if (output_lost) {
    ++opens;
    if (reopen_fails) throw audio::PlaybackError("Audio output unavailable: no device");
    output_lost = false;
  }
  if (broken.count(path) != 0) throw audio::PlaybackError("Unrecognized audio format");
  played.push_back(path);
  playing = path;
  if (on_play) on_play(path);
}

void RecordingAudio::stop() {
  ++stops;
  playing.clear();
}

}  // namespace testing_support
