/*
 * Plays and checks are decided at once from the file system and the public fields, then queued in
 * waiting_ under a number from one shared counter. hand_over either arms a 0 ms timer or puts the
 * number in held_ for release(), and both routes end in deliver, which finds the entry by number
 * and calls its callback. Because the entry stays in waiting_ until then, a later play or stop can
 * still change its result.
 */
#include "support/recording_audio.hpp"

#include <sys/stat.h>

namespace testing_support {

void RecordingAudio::open_output() { ++opens; }

// Rewrites results in place and removes nothing, so a replaced play still gets its callback.
// Checks have no done and are passed over; 0 means every waiting play.
void RecordingAudio::replace_pending(audio::SoundId only) {
  for (Outcome& o : waiting_) {
    if (o.done && (only == 0 || o.seq == only)) o.result = audio::PlayResult::superseded();
  }
}

audio::SoundId RecordingAudio::play_file(const std::string& path, audio::PlayDone done) {
  // Must come before hand_over, or this play would mark itself superseded.
  replace_pending();
  audio::PlayResult result = audio::PlayResult::started_ok();
  const std::uint64_t seq = ++next_seq_;
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    result = audio::PlayResult::no_file(looked_in);
  } else if (!unavailable.empty()) {
    // The comma counts a reopening attempt in opens even when it fails; output_lost then stays
    // set, so the next play that gets this far tries again.
    result = audio::PlayResult::unavailable(unavailable);
  } else if (output_lost && (++opens, reopen_fails)) {
    result = audio::PlayResult::unavailable("Audio output unavailable: no device");
  } else if (broken.count(path) != 0) {
    output_lost = false;
    result = audio::PlayResult::failure(audio::kNotPlayable);
  } else {
    output_lost = false;
    result.silent = silent.count(path) != 0;
    played.push_back(path);
    playing = path;
    playing_id = seq;
    if (on_play) on_play(path);
  }
  hand_over(Outcome{seq, result, std::move(done), nullptr, {}});
  return seq;
}

void RecordingAudio::check_file(const std::string& path, audio::CheckDone done) {
  checked.push_back(path);
  std::string problem;
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    problem = audio::kFileNotFound + audio::looked_in_text(looked_in);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "not a regular file";
  } else if (broken.count(path) != 0) {
    problem = audio::kNotPlayable;
  }
  hand_over(Outcome{++next_seq_, {}, nullptr, std::move(done), problem});
}

void RecordingAudio::hand_over(Outcome outcome) {
  const std::uint64_t seq = outcome.seq;
  waiting_.push_back(std::move(outcome));
  if (hold || timers_ == nullptr) {
    held_.push_back(seq);
  } else {
    timers_->after(0, [this, seq] { deliver(seq); });
  }
}

void RecordingAudio::deliver(std::uint64_t seq) {
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (it->seq != seq) continue;
    // Taken out and erased before the callback runs, since a callback that calls play_file or stop
    // changes waiting_ and could invalidate the iterator.
    Outcome o = std::move(*it);
    waiting_.erase(it);
    if (o.done) o.done(o.result);
    if (o.check_done) o.check_done(o.problem);
    return;
  }
}

void RecordingAudio::release() {
  // Outcomes that callbacks add to held_ meanwhile are delivered in this loop too.
  while (!held_.empty()) {
    const std::uint64_t seq = held_.front();
    held_.pop_front();
    deliver(seq);
  }
}

void RecordingAudio::output_problem(std::function<void(const std::string&)> done) {
  ++problem_checks;
  if (hold_problems || timers_ == nullptr) {
    problems_held_.emplace_back(unavailable, std::move(done));
    return;
  }
  timers_->after(0, [reason = unavailable, done = std::move(done)] { done(reason); });
}

void RecordingAudio::answer_problems() {
  while (!problems_held_.empty()) {
    auto [reason, done] = std::move(problems_held_.front());
    problems_held_.pop_front();
    done(reason);
  }
}

void RecordingAudio::stop() {
  replace_pending();
  ++stops;
  playing.clear();
  playing_id = 0;
}

void RecordingAudio::stop_sound(audio::SoundId sound) {
  replace_pending(sound);
  // With plays 1 and 2 started in turn, stopping 1 leaves 2 sounding and stops unchanged.
  if (sound == 0 || sound != playing_id) return;
  ++stops;
  playing.clear();
  playing_id = 0;
}

void RecordingAudio::end_playing() {
  playing.clear();
  playing_id = 0;
}

}  // namespace testing_support
