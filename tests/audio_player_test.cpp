// The real SDL2_mixer music stream, its output captured by SDL's "disk" driver.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "audio/audio_player.hpp"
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
  void TearDown() override {
    // The program never closes its output; tests do, so each starts with a fresh capture.
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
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

  TempDir dir;
};

TEST_F(AudioPlayerTest, PlaysAFileOnceThroughTheOutput) {
  audio::AudioPlayer player;
  ASSERT_TRUE(player.open_output()) << player.last_open_error();
  auto tone = dir.write("tone.wav", square_wave(8000, 0.3));
  player.play_file(tone.string());
  wait_for_output(0.9);
  std::vector<int16_t> s = samples(output());
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(peak(s), 8000);
  // Played once: well after the 0.3 s file ended, the output is silent again.
  EXPECT_EQ(peak(s, s.size() - kRate / 10 * 2), 0);
}

TEST_F(AudioPlayerTest, SecondPlayReplacesTheFirstAndStopHalts) {
  audio::AudioPlayer player;
  ASSERT_TRUE(player.open_output());
  auto loud = dir.write("loud.wav", square_wave(8000, 3));
  auto soft = dir.write("soft.wav", square_wave(2000, 3));
  player.play_file(loud.string());
  wait_for_output(0.4);
  player.play_file(soft.string());
  wait_for_output(0.4);
  player.stop();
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

TEST_F(AudioPlayerTest, Mp3IsDecoded) {
  auto wav = dir.write("src.wav", square_wave(8000, 0.5));
  std::string cmd = "lame --quiet '" + wav.string() + "' '" + (dir / "bell.mp3").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "lame is needed to make the fixture";
  audio::AudioPlayer player;
  ASSERT_TRUE(player.open_output());
  player.play_file((dir / "bell.mp3").string());
  wait_for_output(0.9);
  EXPECT_GT(peak(samples(output())), 1000);
}

TEST_F(AudioPlayerTest, FilesAreFoundAgainstTheWorkingDirectory) {
  audio::AudioPlayer player;
  dir.write("alert.mp3", "x");
  std::filesystem::path old = std::filesystem::current_path();
  EXPECT_FALSE(player.file_exists("alert.mp3"));
  std::filesystem::current_path(dir.path());
  EXPECT_TRUE(player.file_exists("alert.mp3"));
  EXPECT_FALSE(player.file_exists("worship.mp3"));
  EXPECT_FALSE(player.file_exists(""));
  std::filesystem::current_path(old);
}

TEST_F(AudioPlayerTest, NonAudioFileExistsButFailsToPlayWithTheLibrarysText) {
  audio::AudioPlayer player;
  ASSERT_TRUE(player.open_output());
  player.stop();  // nothing loaded: harmless
  auto text = dir.write("notes.mp3", "this is not audio at all");
  EXPECT_TRUE(player.file_exists(text.string()));
  try {
    player.play_file(text.string());
    FAIL() << "expected a playback error";
  } catch (const audio::PlaybackError& e) {
    EXPECT_GT(std::string(e.what()).size(), 0u);
  }
}

TEST_F(AudioPlayerTest, OutputThatFailedAtStartIsRetriedWhenASoundIsNeeded) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  audio::AudioPlayer player;
  EXPECT_FALSE(player.open_output());
  auto tone = dir.write("tone.wav", square_wave(8000, 0.3));
  EXPECT_THROW(player.play_file(tone.string()), audio::PlaybackError);
  player.stop();  // harmless while closed
  setenv("SDL_AUDIODRIVER", "disk", 1);
  player.play_file(tone.string());
  wait_for_output(0.6);
  EXPECT_EQ(peak(samples(output())), 8000);
}

}  // namespace
