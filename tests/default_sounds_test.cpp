// The sounds in media/ that the built-in schedule and the new-bell template name, decoded
// by the real SDL2_mixer as Tolvane plays them.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "schedule/bell.hpp"

namespace {

const std::filesystem::path kMedia = std::filesystem::path(TOLVANE_SOURCE_DIR) / "media";
constexpr int kRate = 44100;
constexpr int kChannels = 2;

struct Decoded {
  double seconds = 0;
  int peak = 0;
  double rms_db = 0;
  std::vector<int16_t> samples;
};

class DefaultSoundsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    Mix_Init(MIX_INIT_MP3);
    ASSERT_EQ(Mix_OpenAudio(kRate, AUDIO_S16SYS, kChannels, 2048), 0) << Mix_GetError();
  }
  static void TearDownTestSuite() {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // Every audio file the built-in schedule and the new-bell template name, with its type.
  static std::map<std::string, std::string> named_files() {
    std::map<std::string, std::string> files;
    for (const auto& bell : schedule::default_schedule()) files[bell->audio_file()] = bell->type();
    auto added = schedule::new_bell();
    files[added->audio_file()] = added->type();
    return files;
  }

  // The whole file decoded to the output format, as a chunk.
  static Decoded decode(const std::filesystem::path& path) {
    Decoded d;
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (chunk == nullptr) {
      ADD_FAILURE() << path << " does not decode: " << Mix_GetError();
      return d;
    }
    const auto* s = reinterpret_cast<const int16_t*>(chunk->abuf);
    d.samples.assign(s, s + chunk->alen / sizeof(int16_t));
    Mix_FreeChunk(chunk);
    double sum = 0;
    for (int16_t v : d.samples) {
      d.peak = std::max(d.peak, std::abs(int(v)));
      sum += double(v) * v;
    }
    d.seconds = double(d.samples.size()) / kChannels / kRate;
    double rms = d.samples.empty() ? 0 : std::sqrt(sum / d.samples.size()) / 32768.0;
    d.rms_db = rms > 0 ? 20 * std::log10(rms) : -200;
    return d;
  }
};

TEST_F(DefaultSoundsTest, EveryNamedFileIsAnMp3OfTwoToSixSeconds) {
  const auto files = named_files();
  ASSERT_EQ(files.size(), 18u) << "17 default bells and the template, no two sharing a name";
  for (const auto& [name, type] : files) {
    SCOPED_TRACE(name);
    const auto path = kMedia / name;
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    // The way Tolvane plays a bell: as music.
    Mix_Music* music = Mix_LoadMUS(path.c_str());
    ASSERT_NE(music, nullptr) << Mix_GetError();
    EXPECT_EQ(Mix_GetMusicType(music), MUS_MP3);
    const double duration = Mix_MusicDuration(music);
    Mix_FreeMusic(music);
    EXPECT_GE(duration, 2.0);
    EXPECT_LE(duration, 6.0);
    // Decoded to the end, the same length, and sound rather than silence or noise at full scale.
    const Decoded d = decode(path);
    EXPECT_NEAR(d.seconds, duration, 0.1);
    EXPECT_GT(d.peak, 8192) << "at its loudest, within 12 dB of full scale";
    EXPECT_LT(d.peak, 32767) << "clipped";
  }
}

TEST_F(DefaultSoundsTest, AllAreEquallyLoudAndEachTypeSoundsItsOwn) {
  std::map<std::string, std::vector<int16_t>> by_type;  // one decoded sound per type
  double quietest = 0, loudest = -200;
  for (const auto& [name, type] : named_files()) {
    SCOPED_TRACE(name);
    Decoded d = decode(kMedia / name);
    quietest = std::min(quietest, d.rms_db);
    loudest = std::max(loudest, d.rms_db);
    by_type.emplace(type, std::move(d.samples));
  }
  EXPECT_LT(loudest - quietest, 1.0) << "RMS levels from " << quietest << " to " << loudest
                                     << " dB";
  std::set<std::vector<int16_t>> distinct;
  for (const auto& [type, samples] : by_type) distinct.insert(samples);
  EXPECT_EQ(distinct.size(), by_type.size()) << "two bell types share one sound";
}

TEST_F(DefaultSoundsTest, TogetherUnderOneMegabyte) {
  std::uintmax_t total = 0;
  for (const auto& [name, type] : named_files()) total += std::filesystem::file_size(kMedia / name);
  EXPECT_LT(total, 1000u * 1000u);
}

}  // namespace
