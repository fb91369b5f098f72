// The real SDL2_mixer music stream behind the player, its output captured by SDL's
// "disk" driver. Outcomes come back through a loop the test runs itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "audio/audio_player.hpp"
#include "support/fake_time.hpp"
#include "support/manual_loop.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::TempDir;

constexpr int kRate = 44100;  // the mixer's default; same-rate files pass through unresampled
constexpr size_t kBytesPerSecond = kRate * 2 * 2;

// A stereo 16-bit square wave of the given amplitude.
std::string square_wave(int amplitude, double seconds) {
  const uint32_t frames = static_cast<uint32_t>(kRate * seconds);
  const uint32_t data = frames * 4;
  std::string w;
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w += static_cast<char>((v >> (8 * i)) & 0xFF); };
  auto u16 = [&](uint16_t v) { w += static_cast<char>(v & 0xFF); w += static_cast<char>(v >> 8); };
  w += "RIFF"; u32(36 + data); w += "WAVEfmt "; u32(16); u16(1); u16(2); u32(kRate);
  u32(kRate * 4); u16(4); u16(16); w += "data"; u32(data);
  for (uint32_t f = 0; f < frames; ++f) {
    int16_t v = static_cast<int16_t>((f / 50) % 2 == 0 ? amplitude : -amplitude);
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v));
  }
  return w;
}

std::vector<int16_t> samples(const std::string& bytes, size_t from = 0) {
  std::vector<int16_t> out;
  for (size_t i = from & ~size_t(1); i + 1 < bytes.size(); i += 2) {
    out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                       (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return out;
}

int peak(const std::vector<int16_t>& s, size_t begin = 0, size_t end = SIZE_MAX) {
  int p = 0;
  for (size_t i = begin; i < std::min(end, s.size()); ++i) p = std::max(p, std::abs(int(s[i])));
  return p;
}

void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class AudioPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir / "output.raw").c_str(), 1);
  }
  std::string output() const { return testing_support::read_file(dir / "output.raw"); }
  size_t output_size() const {
    std::error_code ec;
    auto n = std::filesystem::file_size(dir / "output.raw", ec);
    return ec ? 0 : n;
  }
  // Waits until the output has grown by the given stretch of sound (the driver
  // writes in real time, however slowly a loaded machine runs it).
  void wait_for_output(double seconds) const {
    const size_t target = output_size() + static_cast<size_t>(seconds * kBytesPerSecond);
    for (int i = 0; i < 2000 && output_size() < target; ++i) wait_ms(10);
  }
  // Plays a file and waits for its outcome, as the event loop would receive it.
  audio::PlayResult play(audio::AudioPlayer& player, const std::string& path) {
    std::optional<audio::PlayResult> result;
    player.play_file(path, [&](const audio::PlayResult& r) { result = r; });
    EXPECT_FALSE(result.has_value()) << "an outcome is never given inside play_file";
    EXPECT_TRUE(loop.run_until([&] { return result.has_value(); })) << "no outcome for " << path;
    return result.value_or(audio::PlayResult::failure("no outcome"));
  }
  // Checks a file as an upload does and waits for the answer: empty when it would play.
  std::string check(audio::AudioPlayer& player, const std::string& path) {
    std::optional<std::string> problem;
    player.check_file(path, [&](const std::string& p) { problem = p; });
    EXPECT_FALSE(problem.has_value()) << "an answer is never given inside check_file";
    EXPECT_TRUE(loop.run_until([&] { return problem.has_value(); })) << "no answer for " << path;
    return problem.value_or("no answer");
  }
  // Runs a shell command that makes a fixture.
  void make(const std::string& command) const {
    ASSERT_EQ(std::system(command.c_str()), 0) << command << " (sox and lame make the fixtures)";
  }

  TempDir dir;
  testing_support::ManualLoop loop;
  testing_support::FakeTime time;  // its bounds never pass: the worker's answers are awaited
};

using Kind = audio::PlayResult::Kind;

TEST_F(AudioPlayerTest, PlaysAFileOnceThroughTheOutput) {
  audio::AudioPlayer player(loop, time);
  player.open_output();
  auto tone = dir.write("tone.wav", square_wave(8000, 0.3));
  audio::PlayResult result = play(player, tone.string());
  ASSERT_EQ(result.kind, Kind::started) << result.error;
  wait_for_output(0.9);
  std::vector<int16_t> s = samples(output());
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(peak(s), 8000);
  // Played once: well after the 0.3 s file ended, the output is silent again.
  EXPECT_EQ(peak(s, s.size() - kRate / 10 * 2), 0);
}

TEST_F(AudioPlayerTest, SecondPlayReplacesTheFirstAndStopHalts) {
  audio::AudioPlayer player(loop, time);
  player.open_output();
  auto loud = dir.write("loud.wav", square_wave(8000, 3));
  auto soft = dir.write("soft.wav", square_wave(2000, 3));
  ASSERT_EQ(play(player, loud.string()).kind, Kind::started);
  wait_for_output(0.4);
  ASSERT_EQ(play(player, soft.string()).kind, Kind::started);
  wait_for_output(0.4);
  player.stop();
  // The stop is queued to the worker; the answer to a play queued after it shows it
  // has been made (a file that is not audio, so nothing new sounds).
  auto barrier = dir.write("barrier.mp3", "not audio");
  ASSERT_EQ(play(player, barrier.string()).kind, Kind::failed);
  size_t at_stop = output_size();
  wait_for_output(0.5);
  std::vector<int16_t> s = samples(output());
  size_t first_soft = 0;
  while (first_soft < s.size() && std::abs(int(s[first_soft])) != 2000) ++first_soft;
  ASSERT_LT(first_soft, s.size()) << "the second file was heard";
  EXPECT_EQ(peak(s, 0, first_soft), 8000) << "the first file was heard before it";
  EXPECT_EQ(peak(s, first_soft), 2000) << "nothing of the first file after the second began";
  // Allow for the buffers already queued when stop was called.
  size_t silent_from = (at_stop + 4 * 2048 * 4) / 2;
  ASSERT_LT(silent_from, s.size());
  EXPECT_EQ(peak(s, silent_from), 0) << "stop halts the stream";
}

TEST_F(AudioPlayerTest, Mp3IsDecodedFromMemory) {
  auto wav = dir.write("src.wav", square_wave(8000, 0.5));
  std::string cmd = "lame --quiet '" + wav.string() + "' '" + (dir / "bell.mp3").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "lame is needed to make the fixture";
  audio::AudioPlayer player(loop, time);
  player.open_output();
  ASSERT_EQ(play(player, (dir / "bell.mp3").string()).kind, Kind::started);
  // The file is gone while it plays: it was read whole before playing began.
  std::filesystem::remove(dir / "bell.mp3");
  wait_for_output(0.9);
  EXPECT_GT(peak(samples(output())), 1000);
}

TEST_F(AudioPlayerTest, FilesAreFoundAgainstTheWorkingDirectory) {
  audio::AudioPlayer player(loop, time);
  player.open_output();
  dir.write("alert.mp3", "x");
  std::filesystem::path old = std::filesystem::current_path();
  EXPECT_EQ(play(player, "alert.mp3").kind, Kind::missing);
  std::filesystem::current_path(dir.path());
  // Found, and not audio: the library's failure, not a missing file.
  EXPECT_EQ(play(player, "alert.mp3").kind, Kind::failed);
  EXPECT_EQ(play(player, "worship.mp3").kind, Kind::missing);
  EXPECT_EQ(play(player, "").kind, Kind::missing);
  std::filesystem::current_path(old);
}

TEST_F(AudioPlayerTest, NonAudioFileFailsToPlayInPlainWords) {
  audio::AudioPlayer player(loop, time);
  player.open_output();
  player.stop();  // nothing loaded: harmless
  auto text = dir.write("notes.mp3", "this is not audio at all");
  audio::PlayResult result = play(player, text.string());
  EXPECT_EQ(result.kind, Kind::failed);
  EXPECT_EQ(result.error, audio::kNotPlayable) << "not libmpg123's own text";
}

TEST_F(AudioPlayerTest, OutputThatFailedAtStartIsRetriedWhenASoundIsNeeded) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  audio::AudioPlayer player(loop, time);
  player.open_output();
  auto tone = dir.write("tone.wav", square_wave(8000, 0.3));
  audio::PlayResult result = play(player, tone.string());
  EXPECT_EQ(result.kind, Kind::failed);
  EXPECT_EQ(result.error.rfind("Audio output unavailable: ", 0), 0u) << result.error;
  player.stop();  // harmless while closed
  setenv("SDL_AUDIODRIVER", "disk", 1);
  ASSERT_EQ(play(player, tone.string()).kind, Kind::started);
  wait_for_output(0.6);
  EXPECT_EQ(peak(samples(output())), 8000);
}

// SDL's audio starts, and its back end cannot open an output (ALSA with no device, before
// the sound server is up). The next sound starts SDL's audio afresh, so SDL chooses again.
TEST_F(AudioPlayerTest, OutputWhoseBackEndCouldNotOpenIsStartedAfreshAtTheNextSound) {
  setenv("SDL_DISKAUDIOFILE", (dir / "no-such-folder" / "output.raw").c_str(), 1);
  audio::AudioPlayer player(loop, time);
  player.open_output();
  auto tone = dir.write("tone.wav", square_wave(8000, 0.3));
  audio::PlayResult result = play(player, tone.string());
  EXPECT_EQ(result.kind, Kind::failed);
  EXPECT_EQ(result.error.rfind("Audio output unavailable: ", 0), 0u) << result.error;
  // Only a back end chosen afresh can open now: the disk writer still cannot.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  result = play(player, tone.string());
  EXPECT_EQ(result.kind, Kind::started) << result.error;
}

// A check decodes apart from the stream: a sound that plays goes on, unbroken, while
// files are checked, good ones and bad ones.
TEST_F(AudioPlayerTest, CheckingFilesLeavesTheSoundThatPlaysAlone) {
  auto tone = dir.write("tone.wav", square_wave(8000, 4));
  make("sox '" + tone.string() + "' '" + (dir / "good.ogg").string() + "'");
  dir.write("bad.mp3", "not audio");
  audio::AudioPlayer player(loop, time);
  player.open_output();
  ASSERT_EQ(play(player, tone.string()).kind, Kind::started);
  wait_for_output(0.3);
  const size_t from = output_size();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(check(player, (dir / "good.ogg").string()), "");
    EXPECT_EQ(check(player, (dir / "bad.mp3").string()), audio::kNotPlayable);
    EXPECT_EQ(check(player, tone.string()), "");
  }
  wait_for_output(0.5);
  const size_t to = output_size();
  ASSERT_LT(to, from + 3 * kBytesPerSecond) << "the checks outlasted the sound";
  // Every 10 ms of output while the checks ran holds the square wave at full height.
  const std::vector<int16_t> s = samples(output());
  const size_t window = kRate / 100 * 2;
  for (size_t at = from / 2; at + window <= to / 2; at += window) {
    ASSERT_EQ(peak(s, at, at + window), 8000) << "a gap at sample " << at;
  }
}

}  // namespace
