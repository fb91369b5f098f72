// Sound files as schools have them (from recorders, phones, broadcast tools, websites),
// made here with Debian's tools, or laid out byte by byte where a recorder writes what no
// tool here does. Each goes through the check a chosen file gets and through a bell's
// play on the real SDL2_mixer stream, its output captured by SDL's "disk" driver: the
// two answers are the same, and each sound that plays is heard for its whole length.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "audio/audio_player.hpp"
#include "support/fake_time.hpp"
#include "support/manual_loop.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::TempDir;
using Kind = audio::PlayResult::Kind;

constexpr int kRate = 44100;  // the mixer's output
constexpr size_t kBytesPerSecond = kRate * 2 * 2;
constexpr double kToneSeconds = 0.5;

void put16(std::string& w, unsigned v) {
  w += static_cast<char>(v & 0xFF);
  w += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& w, std::uint32_t v) {
  put16(w, v & 0xFFFF);
  put16(w, v >> 16);
}

// Half a second of a 440 Hz tone at half of full scale, 16-bit, in every channel.
std::string tone_pcm(unsigned channels) {
  std::string pcm;
  const int frames = static_cast<int>(kRate * kToneSeconds);
  for (int f = 0; f < frames; ++f) {
    const int v = static_cast<int>(16384 * std::sin(2 * M_PI * 440 * f / kRate));
    for (unsigned c = 0; c < channels; ++c) put16(pcm, static_cast<std::uint16_t>(v));
  }
  return pcm;
}

std::string format_body(unsigned channels) {
  std::string f;
  put16(f, 1);
  put16(f, channels);
  put32(f, kRate);
  put32(f, kRate * channels * 2);
  put16(f, channels * 2);
  put16(f, 16);
  return f;
}

// A chunk as the RIFF rules lay it out: a pad byte after an odd body, unless left out.
std::string chunk(const std::string& id, const std::string& body, bool pad = true) {
  std::string c = id;
  put32(c, static_cast<std::uint32_t>(body.size()));
  c += body;
  if (pad && body.size() % 2 == 1) c += '\0';
  return c;
}

// A RIFF WAVE file of those chunks; riff_size is what the header says (its true size unless given).
std::string wave(const std::vector<std::string>& chunks,
                 std::optional<std::uint32_t> riff_size = {}) {
  std::string body = "WAVE";
  for (const std::string& c : chunks) body += c;
  std::string w = "RIFF";
  put32(w, riff_size.value_or(static_cast<std::uint32_t>(body.size())));
  return w + body;
}

// A data chunk whose header says size, followed by the whole tone.
std::string data_saying(std::uint32_t size, unsigned channels = 2) {
  std::string c = "data";
  put32(c, size);
  return c + tone_pcm(channels);
}

std::vector<int16_t> samples(const std::string& bytes, size_t from) {
  std::vector<int16_t> out;
  for (size_t i = from & ~size_t(1); i + 1 < bytes.size(); i += 2) {
    out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                       (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  }
  return out;
}

// What the output held: how long the sound went on without a break from where it began,
// in 10 ms steps, and how long from its first loud step to its last (a lossy voice codec
// leaves a little noise in its last frame).
struct Heard {
  double unbroken = 0;
  double span = 0;
};
Heard heard(const std::vector<int16_t>& s) {
  const size_t step = kRate / 100 * 2;
  std::vector<bool> loud;
  for (size_t at = 0; at + step <= s.size(); at += step) {
    int peak = 0;
    for (size_t i = at; i < at + step; ++i) peak = std::max(peak, std::abs(int(s[i])));
    loud.push_back(peak > 4000);
  }
  const auto first = std::find(loud.begin(), loud.end(), true);
  if (first == loud.end()) return {};
  const auto last = std::find(loud.rbegin(), loud.rend(), true).base();
  return {static_cast<double>(std::find(first, loud.end(), false) - first) / 100,
          static_cast<double>(last - first) / 100};
}

class SoundFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir / "output.raw").c_str(), 1);
    shell("sox -n -r 44100 -c 2 -b 16 tone.wav synth 0.5 sine 440 vol 0.5");
    shell("sox -n -r 8000 -c 1 -b 16 voice.wav synth 0.5 sine 440 vol 0.5");
    shell("lame --quiet tone.wav tone.mp3");
  }

  // Runs a command in the test's folder; the tools are Debian's (scripts/install-deps --test).
  void shell(const std::string& command) const {
    const std::string line = "cd '" + dir.path().string() + "' && " + command;
    ASSERT_EQ(std::system(line.c_str()), 0)
        << command << " (sox, lame, ffmpeg, flac, vorbis-tools and opus-tools make the files)";
  }
  std::string output() const { return testing_support::read_file(dir / "output.raw"); }
  size_t output_size() const {
    std::error_code ec;
    const auto n = std::filesystem::file_size(dir / "output.raw", ec);
    return ec ? 0 : n;
  }
  // Waits until the output has grown by that stretch of sound (the driver writes in real time).
  void wait_for_output(double seconds) const {
    const size_t target = output_size() + static_cast<size_t>(seconds * kBytesPerSecond);
    for (int i = 0; i < 3000 && output_size() < target; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  audio::PlayResult play(audio::AudioPlayer& player, const std::string& path) {
    std::optional<audio::PlayResult> result;
    player.play_file(path, [&](const audio::PlayResult& r) { result = r; });
    EXPECT_TRUE(loop.run_until([&] { return result.has_value(); }, std::chrono::seconds(60)))
        << "no outcome for " << path;
    return result.value_or(audio::PlayResult::failure("no outcome"));
  }
  std::string check(audio::AudioPlayer& player, const std::string& path) {
    std::optional<std::string> problem;
    player.check_file(path, [&](const std::string& p) { problem = p; });
    EXPECT_TRUE(loop.run_until([&] { return problem.has_value(); }, std::chrono::seconds(60)))
        << "no answer for " << path;
    return problem.value_or("no answer");
  }

  TempDir dir;
  testing_support::ManualLoop loop;
  testing_support::FakeTime time;  // its bounds never pass: every answer is awaited
};

struct Case {
  const char* name;     // the file, in the test's folder
  std::string command;  // what makes it there, or empty when bytes does
  std::function<std::string()> bytes;
  // What the check and the play both say: empty when it plays, and is heard whole.
  std::string refused;
};

std::string save_as_text(const std::string& what) {
  return "this is " + what +
         " file, which Tolvane cannot play: save it as MP3, WAV, OGG, Opus or FLAC";
}
std::string damaged_text(const std::string& what) {
  return "this looks like " + what +
         " file, but it is damaged: no sound could be read from it; save or download it again";
}

TEST_F(SoundFormatsTest, EveryFileChecksAsItPlaysAndWhatPlaysIsHeardWhole) {
  const std::string fmt = format_body(2);
  const std::string pcm = tone_pcm(2);
  const std::string odd_list = "INFOISFT\x05\0\0\0Tool\0";  // 17 bytes
  const std::vector<Case> cases = {
      // WAV layouts that are valid by the RIFF rules: every chunk padded to even length.
      {"broadcast.wav",
       // ffmpeg's bext ends with the coding history and its NUL: odd with an even history.
       "ffmpeg -loglevel error -i tone.wav -write_bext 1 -metadata originator=Recorder "
       "-metadata coding_history='A=PCM,F=44100,W=16,M=stereo,T=xy' broadcast.wav",
       nullptr, ""},
      {"field recorder.wav", "",
       [&] {
         return wave(
             {chunk("bext", std::string(603, 'b')), chunk("fmt ", fmt), chunk("data", pcm)});
       },
       ""},
      {"odd list.wav", "",
       [&] {
         return wave({chunk("fmt ", fmt), chunk("LIST", odd_list), chunk("data", pcm)});
       },
       ""},
      {"odd id3.wav", "",
       [&] {
         return wave({chunk("fmt ", fmt), chunk("id3 ", "ID3\x03" + std::string(17, '\0')),
                      chunk("data", pcm)});
       },
       ""},
      {"empty fact.wav", "",
       [&] {
         return wave({chunk("fmt ", fmt), chunk("fact", ""), chunk("data", pcm)});
       },
       ""},
      // Layouts that break the rules, as some writers do; the sound is there all the same.
      {"no pad.wav", "",
       [&] {
         return wave({chunk("fmt ", fmt), chunk("LIST", odd_list, false), chunk("data", pcm)});
       },
       ""},
      {"data first.wav", "",
       [&] {
         return wave({chunk("data", pcm), chunk("fmt ", fmt)});
       },
       ""},
      {"cut short.wav", "",
       [&] {
         return wave({chunk("fmt ", fmt), data_saying(static_cast<std::uint32_t>(pcm.size() * 4))});
       },
       ""},
      // Recorders and tools that never wrote the sizes: left at 0, or all ones for a stream.
      {"size left at 0.wav", "",
       [&] {
         return wave({chunk("fmt ", fmt), data_saying(0)}, 0);
       },
       ""},
      {"streamed.wav", "ffmpeg -loglevel error -i tone.wav -f wav pipe:1 > streamed.wav", nullptr,
       ""},
      // WAV encodings of dictaphones, old Windows recorders and broadcast tools.
      {"ima.wav", "sox tone.wav -e ima-adpcm ima.wav", nullptr, ""},
      {"ms.wav", "sox tone.wav -e ms-adpcm ms.wav", nullptr, ""},
      {"gsm.wav", "sox voice.wav -e gsm-full-rate gsm.wav", nullptr, ""},
      {"rf64.wav", "ffmpeg -loglevel error -i tone.wav -rf64 always rf64.wav", nullptr, ""},
      {"mp3 in.wav", "ffmpeg -loglevel error -i tone.wav -c:a libmp3lame 'mp3 in.wav'", nullptr,
       ""},
      {"mp2 broadcast.wav",
       "ffmpeg -loglevel error -i tone.wav -c:a mp2 -write_bext 1 -f wav 'mp2 broadcast.wav'",
       nullptr, ""},
      {"u8.wav", "sox tone.wav -e unsigned-integer -b 8 u8.wav", nullptr, ""},
      {"s24.wav", "sox tone.wav -b 24 s24.wav", nullptr, ""},
      {"s32.wav", "sox tone.wav -b 32 s32.wav", nullptr, ""},
      {"f32.wav", "sox tone.wav -e floating-point -b 32 f32.wav", nullptr, ""},
      {"f64.wav", "sox tone.wav -e floating-point -b 64 f64.wav", nullptr, ""},
      {"alaw.wav", "sox tone.wav -e a-law alaw.wav", nullptr, ""},
      {"ulaw.wav", "sox tone.wav -e u-law ulaw.wav", nullptr, ""},
      {"96k.wav", "sox tone.wav -r 96000 -b 24 96k.wav", nullptr, ""},
      {"three.wav", "sox tone.wav -c 3 three.wav", nullptr, ""},
      {"six.wav", "sox tone.wav -c 6 six.wav", nullptr, ""},
      {"twelve.wav", "",
       [] {
         return wave({chunk("fmt ", format_body(12)), chunk("data", tone_pcm(12))});
       },
       ""},
      // A good file under another name plays as what it is.
      {"mp3 named.wav", "cp tone.mp3 'mp3 named.wav'", nullptr, ""},
      {"wav named.mp3", "cp tone.wav 'wav named.mp3'", nullptr, ""},
      {"vorbis named.mp3", "oggenc -Q tone.wav -o 'vorbis named.mp3'", nullptr, ""},
      {"flac named.ogg", "flac -s tone.wav -o 'flac named.ogg'", nullptr, ""},
      {"opus named.ogg", "opusenc --quiet tone.wav 'opus named.ogg'", nullptr, ""},
      {"tone.opus", "opusenc --quiet tone.wav tone.opus", nullptr, ""},
      {"voice message.opus", "opusenc --quiet --bitrate 16 voice.wav 'voice message.opus'", nullptr,
       ""},
      {"ffmpeg opus.ogg", "ffmpeg -loglevel error -i tone.wav -c:a libopus 'ffmpeg opus.ogg'",
       nullptr, ""},
      {"ogg flac.oga", "flac -s --ogg tone.wav -o 'ogg flac.oga'", nullptr, ""},
      {"ogg flac.ogg", "flac -s --ogg tone.wav -o 'ogg flac.ogg'", nullptr, ""},
      {"tone.aiff", "sox tone.wav tone.aiff", nullptr, ""},
      {"TONE.AIF", "sox tone.wav -t aiff TONE.AIF", nullptr, ""},
      {"tone.aifc", "sox tone.wav tone.aifc", nullptr, ""},
      {"no extension", "cp tone.mp3 'no extension'", nullptr, ""},
      // MP3 and its relatives as websites, tag editors and broadcast tools leave them.
      {"tone.mp3", "true", nullptr, ""},
      {"TONE.MP3", "cp tone.mp3 TONE.MP3", nullptr, ""},
      {"cover art.mp3",
       "convert -size 400x400 plasma:fractal cover.jpg && lame --quiet --ti cover.jpg --tt Bell "
       "tone.wav 'cover art.mp3'",
       nullptr, ""},
      {"ffmpeg.mp3", "ffmpeg -loglevel error -i tone.wav -metadata title=Bell ffmpeg.mp3", nullptr,
       ""},
      {"leading zeros.mp3",
       "head -c 1000 /dev/zero > 'leading zeros.mp3' && cat tone.mp3 >> 'leading zeros.mp3'",
       nullptr, ""},
      {"tone.mp2", "ffmpeg -loglevel error -i tone.wav -c:a mp2 tone.mp2", nullptr, ""},
      {"mono 22k.mp3", "lame --quiet -m m --resample 22.05 tone.wav 'mono 22k.mp3'", nullptr, ""},
      {"tone.flac", "flac -s tone.wav -o tone.flac", nullptr, ""},
      {"s24.flac", "sox tone.wav -b 24 s24.flac", nullptr, ""},
      {"tagged.flac",
       "printf 'ID3\\003\\000\\000\\000\\000\\000\\012' > tagged.flac && head -c 10 /dev/zero >> "
       "tagged.flac && flac -s -c tone.wav >> tagged.flac",
       nullptr, ""},
      {"tone.ogg", "oggenc -Q tone.wav -o tone.ogg", nullptr, ""},
      {"ffmpeg vorbis.ogg", "ffmpeg -loglevel error -i tone.wav -c:a libvorbis 'ffmpeg vorbis.ogg'",
       nullptr, ""},
      // Sounds Tolvane does not play, named as what they are.
      {"tune.m4a", "ffmpeg -loglevel error -i tone.wav -c:a aac tune.m4a", nullptr,
       save_as_text("an M4A (AAC)")},
      {"voice.wma", "ffmpeg -loglevel error -i tone.wav -c:a wmav2 voice.wma", nullptr,
       save_as_text("a WMA (Windows Media)")},
      {"wma named.mp3", "ffmpeg -loglevel error -i tone.wav -c:a wmav2 -f asf 'wma named.mp3'",
       nullptr, save_as_text("a WMA (Windows Media)")},
      {"tone.aac", "ffmpeg -loglevel error -i tone.wav -c:a aac -f adts tone.aac", nullptr,
       save_as_text("an AAC")},
      {"browser.webm", "ffmpeg -loglevel error -i tone.wav -c:a libopus browser.webm", nullptr,
       save_as_text("a WebM or Matroska (MKA)")},
      {"tone.au", "sox tone.wav tone.au", nullptr, save_as_text("a Sun AU")},
      {"yamaha.wav", "ffmpeg -loglevel error -i tone.wav -c:a adpcm_yamaha yamaha.wav", nullptr,
       "this WAV file holds its sound as Yamaha ADPCM, which Tolvane cannot play: save it as MP3, "
       "PCM WAV, OGG, Opus or FLAC"},
      // Not sounds at all, or sounds cut short before any sound.
      {"notes.mp3", "", [] { return std::string("these are the words of a song, not the song\n"); },
       audio::kNotPlayable},
      {"picture.mp3", "convert -size 64x64 xc:red picture.jpg && cp picture.jpg picture.mp3",
       nullptr, audio::kNotPlayable},
      {"empty.mp3", "", [] { return std::string(); },
       "the file is empty: choose an MP3, WAV, OGG, Opus or FLAC file"},
      {"header only.wav", "",
       [&] {
         return wave({chunk("fmt ", fmt), chunk("data", "")});
       },
       "this WAV file holds no sound: record or save it again"},
      {"cut.wav", "head -c 30 tone.wav > cut.wav", nullptr, damaged_text("a WAV")},
      {"cut.ogg", "head -c 20 tone.ogg > cut.ogg", nullptr, damaged_text("an OGG")},
      {"cut.flac", "head -c 30 tone.flac > cut.flac", nullptr, damaged_text("a FLAC")},
      {"cut.opus", "head -c 60 tone.opus > cut.opus", nullptr, damaged_text("an Opus")},
      {"cut.mp3", "head -c 300 tone.mp3 > cut.mp3", nullptr, damaged_text("an MP3")},
  };
  for (const Case& c : cases) {
    if (c.bytes) {
      dir.write(c.name, c.bytes());
    } else {
      shell(c.command);
    }
  }
  // The case it stands for: an odd-length bext chunk, padded.
  const std::string broadcast = testing_support::read_file(dir / "broadcast.wav");
  const size_t bext = broadcast.find("bext");
  ASSERT_NE(bext, std::string::npos);
  EXPECT_EQ(static_cast<unsigned char>(broadcast[bext + 4]) % 2, 1) << "the bext chunk is even";

  audio::AudioPlayer player(loop, time);
  player.open_output();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / c.name).string();
    const std::string problem = check(player, path);
    const size_t before = output_size();
    const audio::PlayResult played = play(player, path);
    if (!c.refused.empty()) {
      EXPECT_EQ(problem, c.refused) << "the check";
      EXPECT_EQ(played.kind, Kind::failed) << "the play";
      EXPECT_EQ(played.error, c.refused) << "the play";
      continue;
    }
    EXPECT_EQ(problem, "") << "the check refused it";
    if (played.kind != Kind::started) {
      ADD_FAILURE() << "not played: " << played.error;
      continue;
    }
    EXPECT_FALSE(played.silent);
    wait_for_output(kToneSeconds + 0.4);
    player.stop();
    const Heard h = heard(samples(output(), before));
    EXPECT_GE(h.unbroken, kToneSeconds - 0.07) << "not heard whole";
    EXPECT_LE(h.span, kToneSeconds + 0.1) << "heard longer than it is";
  }
}

// Digital silence, as a recorder left on mute makes, is refused when chosen; a bell
// whose file is silent plays it as it is, and its answer says so. A quiet sound is no
// silence: the line is the loudest sample at -50 dB of full scale.
TEST_F(SoundFormatsTest, SilentSoundIsRefusedWhenChosenAndPlaysAsItIsAtARing) {
  shell("sox -n -r 44100 -c 2 -b 16 silence.wav trim 0 2.5");
  shell("lame --quiet silence.wav silence.mp3");
  shell("sox -n -r 44100 -c 2 -b 16 hush.wav synth 2.5 sine 440 vol -55dB");
  shell("sox -n -r 44100 -c 2 -b 16 quiet.wav synth 2.5 sine 440 vol -45dB");
  audio::AudioPlayer player(loop, time);
  player.open_output();
  const std::string silent =
      "this file is silent: nothing in its 2.5 seconds is louder than -50 dBFS, so a bell with it "
      "would not be heard; choose a file with sound in it";
  EXPECT_EQ(audio::silent_sound_text(2.5), silent);
  for (const char* name : {"silence.wav", "silence.mp3", "hush.wav"}) {
    SCOPED_TRACE(name);
    const std::string path = (dir / name).string();
    EXPECT_EQ(check(player, path).rfind("this file is silent: nothing in its ", 0), 0u);
    const audio::PlayResult played = play(player, path);
    EXPECT_EQ(played.kind, Kind::started) << played.error;
    EXPECT_TRUE(played.silent);
  }
  EXPECT_EQ(check(player, (dir / "silence.wav").string()), silent);
  const std::string quiet = (dir / "quiet.wav").string();
  EXPECT_EQ(check(player, quiet), "");
  const audio::PlayResult played = play(player, quiet);
  EXPECT_EQ(played.kind, Kind::started) << played.error;
  EXPECT_FALSE(played.silent);
}

// A sound longer than the decoded bound is refused with its length, at the check and at
// the play, without holding more than the bound: thirteen minutes of CD-quality stereo.
TEST_F(SoundFormatsTest, SoundLongerThanTheBoundIsRefusedWithItsLength) {
  shell(
      "ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=780 -ac 2 -c:a libmp3lame "
      "-b:a 32k long.mp3");
  shell(
      "ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=780 -ac 2 -c:a libvorbis "
      "-q:a 0 long.ogg");
  audio::AudioPlayer player(loop, time);
  player.open_output();
  const std::string refused =
      "the sound is 13 min 0 s long; Tolvane plays sounds up to 12 min 40 s long: cut it to the "
      "part the bell needs";
  for (const char* name : {"long.mp3", "long.ogg"}) {
    SCOPED_TRACE(name);
    const std::string path = (dir / name).string();
    EXPECT_EQ(check(player, path), refused);
    const audio::PlayResult played = play(player, path);
    EXPECT_EQ(played.kind, Kind::failed);
    EXPECT_EQ(played.error, refused);
  }
}

}  // namespace
