#include "audio/audio_player.hpp"

#include <system_error>

#include "audio/quiet_thread.hpp"
#include "audio/sdl_mixer.hpp"
#include "audio/sound_server.hpp"
#include "platform/executable_dir.hpp"

namespace audio {

namespace {

std::string seconds_text(int ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms";
}

std::string not_read_within(int ms) { return "the file was not read within " + seconds_text(ms); }

// A worker that has not come back from the sound server since the last play went
// unanswered will not: SDL's audio is one per process and is held by that thread.
constexpr const char* kStuck =
    "the sound output did not answer again: sound will not work until Tolvane is restarted";

}  // namespace

std::unique_ptr<Mixer> AudioPlayer::default_mixer() { return std::make_unique<SdlMixer>(); }

FileLoader::Read AudioPlayer::default_read() {
  return [dir = platform::executable_dir().string()](const std::string& path) {
    return read_sound_file(path, kMaxSoundFileBytes, dir);
  };
}

namespace {

// The one reader of a bell's file and of a chosen one: read whole, then decoded whole.
FileLoader::Read reader(FileLoader::Read read, AudioPlayer::Decode decode) {
  return [read = std::move(read), decode = std::move(decode)](const std::string& path) {
    SoundFileResult result = read(path);
    if (result.status != SoundFileResult::Status::loaded) return result;
    DecodedSound sound = decode(*result.bytes);
    if (!sound.problem.empty()) return SoundFileResult::failure(sound.problem);
    result.bytes = std::move(sound.wav);
    result.seconds = sound.seconds;
    result.silent = sound.silent;
    return result;
  };
}

}  // namespace

AudioPlayer::AudioPlayer(tk::LoopPost& loop, tk::Timers& timers, std::unique_ptr<Mixer> mixer,
                         Limits limits, FileLoader::Read read, Decode decode)
    : replies_(loop),
      timers_(timers),
      limits_(limits),
      loader_(reader(read, decode)),
      checker_(reader(read, decode)),
      worker_(std::move(mixer), [this, reply = replies_.sender()](std::uint64_t seq,
                                                                  const PlayResult& result) {
        reply.send([this, seq, result] { on_answer(seq, result); });
      }) {}

AudioPlayer::~AudioPlayer() {
  replies_.close();
  if (pending_) timers_.cancel(pending_->bound);
  for (const auto& [id, check] : checks_) timers_.cancel(check.bound);
}

void AudioPlayer::open_output() { worker_.open(); }

void AudioPlayer::output_problem(std::function<void(const std::string&)> done) {
  problem_waiting_.push_back(std::move(done));
  if (problem_waiting_.size() > 1) return;  // the question on its way answers this one too
  const tk::LoopReplies::Sender reply = replies_.sender();
  if (!sdl_goes_through_sound_server()) {
    reply.send([this] { on_problem({}); });
    return;
  }
  // Asked on a thread of its own: a server that accepts and never answers holds only it.
  try {
    start_quiet_thread([this, reply] {
      const std::string reason = probe_sound_server(std::chrono::milliseconds(kProblemWaitMs)).reason();
      reply.send([this, reason] { on_problem(reason); });
    }).detach();
  } catch (const std::system_error&) {
    // Nothing to ask on: the worker asks again before each sound.
    reply.send([this] { on_problem({}); });
  }
}

void AudioPlayer::on_problem(const std::string& reason) {
  std::vector<std::function<void(const std::string&)>> waiting;
  waiting.swap(problem_waiting_);
  for (auto& done : waiting) done(reason);
}

SoundId AudioPlayer::play_file(const std::string& path, PlayDone done) {
  if (pending_) finish(PlayResult::superseded());
  const std::uint64_t seq = ++next_seq_;
  // What plays now goes on until the new file is ready; no earlier request will start.
  worker_.want(seq);
  tk::Timers::Id bound =
      timers_.after(limits_.read_ms, [this, seq] { on_bound(seq, Phase::reading); });
  pending_ = Request{seq, std::move(done), Phase::reading, bound};
  // The reader hands the bytes straight to the worker, which plays them if this is
  // still the request wanted then. The loop hears of the read first, so that the
  // play's own bound is armed before the worker's answer can come.
  loader_.load(path, [this, seq, path, reply = replies_.sender(),
                      inlet = worker_.inlet()](const SoundFileResult& result) {
    SoundFileResult told = result;
    told.bytes = nullptr;  // the worker has them
    reply.send([this, seq, told = std::move(told)] { on_read(seq, told); });
    if (result.status == SoundFileResult::Status::loaded) inlet.play(seq, SoundData{path, result.bytes});
  });
  return seq;
}

void AudioPlayer::stop() {
  if (pending_) finish(PlayResult::superseded());
  worker_.stop();
}

void AudioPlayer::stop_sound(SoundId sound) {
  if (pending_ && pending_->seq == sound) finish(PlayResult::superseded());
  // Queued behind anything asked before, so it halts the sound only if it is still the one playing.
  worker_.stop(sound);
}

void AudioPlayer::check_file(const std::string& path, CheckDone done) {
  const std::uint64_t id = ++next_check_;
  const tk::Timers::Id bound =
      timers_.after(limits_.read_ms, [this, id] { end_check(id, not_read_within(limits_.read_ms)); });
  checks_[id] = Check{std::move(done), bound};
  checker_.load(path, [this, id, reply = replies_.sender()](const SoundFileResult& result) {
    std::string problem;
    if (result.status == SoundFileResult::Status::missing) {
      problem = kFileNotFound + looked_in_text(result.looked_in);
    }
    if (result.status == SoundFileResult::Status::failed) problem = result.error;
    // A bell given it would ring unheard.
    if (result.status == SoundFileResult::Status::loaded && result.silent) {
      problem = silent_sound_text(result.seconds);
    }
    reply.send([this, id, problem] { end_check(id, problem); });
  });
}

void AudioPlayer::end_check(std::uint64_t id, const std::string& problem) {
  auto it = checks_.find(id);
  if (it == checks_.end()) return;  // answered already, or given up on
  Check check = std::move(it->second);
  checks_.erase(it);
  timers_.cancel(check.bound);
  if (check.done) check.done(problem);
}

bool AudioPlayer::pending_is(std::uint64_t seq, Phase phase) const {
  return pending_ && pending_->seq == seq && pending_->phase == phase;
}

void AudioPlayer::on_read(std::uint64_t seq, const SoundFileResult& result) {
  if (!pending_is(seq, Phase::reading)) return;  // replaced, or given up on
  switch (result.status) {
    case SoundFileResult::Status::missing:
      finish(PlayResult::no_file(result.looked_in));
      return;
    case SoundFileResult::Status::failed:
      finish(PlayResult::failure(result.error));
      return;
    case SoundFileResult::Status::loaded:
      break;
  }
  // The reader has handed the sound to the worker.
  timers_.cancel(pending_->bound);
  pending_->phase = Phase::playing;
  pending_->silent = result.silent;
  pending_->bound = timers_.after(limits_.play_ms, [this, seq] { on_bound(seq, Phase::playing); });
}

void AudioPlayer::on_answer(std::uint64_t seq, const PlayResult& result) {
  unanswered_at_.reset();  // whatever it answers, the worker is back
  if (!pending_is(seq, Phase::playing)) return;  // a late answer to an old request
  PlayResult answer = result;
  answer.silent = answer.kind == PlayResult::Kind::started && pending_->silent;
  finish(std::move(answer));
}

void AudioPlayer::on_bound(std::uint64_t seq, Phase phase) {
  if (!pending_is(seq, phase)) return;
  pending_->bound = 0;
  // Should the reader hand it over, or the worker start it, after all, the stop
  // skips it or halts it.
  worker_.stop(seq);
  if (phase == Phase::reading) {
    finish(PlayResult::failure(not_read_within(limits_.read_ms)));
    return;
  }
  // The output, not the file, kept it: the bell's box says so.
  const std::uint64_t progress = worker_.progress();
  const bool again = unanswered_at_ == progress;
  unanswered_at_ = progress;
  finish(PlayResult::unavailable(again ? std::string(kStuck)
                                       : "the sound output did not answer within " +
                                             seconds_text(limits_.play_ms)));
}

void AudioPlayer::finish(PlayResult result) {
  Request request = std::move(*pending_);
  pending_.reset();
  if (request.bound != 0) timers_.cancel(request.bound);
  if (!request.done) return;
  replies_.sender().send([done = std::move(request.done), result = std::move(result)] { done(result); });
}

}  // namespace audio
