// What a file's first bytes say it is, where a WAV file's format and sound are, and the
// lengths and sizes as the operator reads them.
#include "audio/sound_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "audio/sound_decoder.hpp"
#include "audio/sound_file.hpp"
#include "audio/wave_layout.hpp"

namespace {

using audio::SoundKind;

// Low byte first, whatever the byte order of the machine running the test: 8000 is 0x1F40 and
// becomes 40 1F 00 00. RIFF sizes and WAV format fields are stored this way.
std::string le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
// The low half goes first, so the eight bytes are little-endian as a whole; le64(400) is 90 01 and
// six zeros. The ds64 chunk of an RF64 file holds its sizes like this.
std::string le64(std::uint64_t v) { return le32(v & 0xFFFFFFFF) + le32(v >> 32); }

// An ID3v2 tag whose body is that many zeros.
std::string id3(size_t body) {
  // The length is given because the literal holds NUL bytes: built without it, the string would
  // end after the version byte.
  std::string t = std::string("ID3\x03\x00\x00", 6);
  // The tag's size is stored in four bytes of seven bits each, highest first, so no size byte can
  // look like the 0xFF that starts an MPEG frame. A body of 200 is written 00 00 01 48, for 1 *
  // 128 + 72. The size leaves out the ten header bytes, so id3(20) is 30 bytes long.
  for (int shift = 21; shift >= 0; shift -= 7) t += static_cast<char>((body >> shift) & 0x7F);
  return t + std::string(body, '\0');
}
// An MPEG-1 layer III frame at 128 kbit/s and 44.1 kHz: 417 bytes, header first.
std::string mp3_frame() { return std::string("\xFF\xFB\x90\x64", 4) + std::string(413, '\0'); }
// An Ogg page whose one packet begins with those bytes.
std::string ogg_page(const std::string& packet) {
  // The 20 zeros stand where a page has its position, serial number, page number and checksum.
  // With the segment count and the one segment length after them, the packet begins at byte 28.
  std::string p = std::string("OggS\0\x02", 6) + std::string(20, '\0');
  p += '\x01';  // one segment
  // A single segment length can describe a packet of at most 254 bytes, since 255 means that the
  // packet goes on in the next segment. The longest packet used here is 80 bytes.
  p += static_cast<char>(packet.size());
  return p + packet;
}
// The brand must be four characters, as it is found by its place at byte 8. The "isom" at the end
// is the same for every brand, so an answer such as M4A has to come from the brand at the front.
std::string ftyp(const char* brand) {
  return std::string("\0\0\0\x18", 4) + "ftyp" + brand + std::string(4, '\0') + "isom";
}

// One file beginning and the answer expected for it. The label becomes part of the test's name, so
// it must be unique and hold only letters, digits and underscores.
struct Identified {
  const char* label;
  std::string bytes;
  SoundKind kind;
  const char* name;
  size_t offset;
};
// GoogleTest finds this by the argument's type and prints the label for a failed case, in place of
// a dump of the struct's raw bytes.
void PrintTo(const Identified& c, std::ostream* os) { *os << c.label; }

class IdentifySound : public ::testing::TestWithParam<Identified> {};

TEST_P(IdentifySound, FromTheFirstBytes) {
  const Identified& c = GetParam();
  const audio::SoundFormat found = audio::identify_sound(c.bytes);
  EXPECT_EQ(found.kind, c.kind);
  EXPECT_EQ(found.name, c.name);
  EXPECT_EQ(found.offset, c.offset);
}

const std::string kJunk = std::string(1000, '\0');
// The smallest RIFF header that names its content: the size of 4 counts just the word "WAVE".
const std::string kWave = "RIFF" + le32(4) + "WAVE";

// The offset is where the sound begins once tags and padding are passed: tags of 30 and 15 bytes
// and 300 zeros put the frame at 345. The foreign kinds are expected at 0 even behind a tag. A
// header at the very start is enough for a frame cut to 300 bytes, but one found after junk needs
// another frame 417 bytes on.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentifySound,
    ::testing::Values(
        Identified{"Empty", "", SoundKind::none, "", 0},
        Identified{"Text", "the words of a song", SoundKind::none, "", 0},
        Identified{"Mp3", mp3_frame() + mp3_frame() + mp3_frame() + mp3_frame(), SoundKind::mpeg,
                   "an MP3", 0},
        Identified{"Mp3CutShort", mp3_frame().substr(0, 300), SoundKind::mpeg, "an MP3", 0},
        // Its byte order mark reads as an MPEG header; no frame follows where it says.
        Identified{"Utf16Text", std::string("\xFF\xFEH\0e\0l\0l\0o\0", 12) + std::string(2000, 'x'),
                   SoundKind::none, "", 0},
        Identified{"Mp3AfterATag", id3(20) + mp3_frame(), SoundKind::mpeg, "an MP3", 30},
        Identified{"Mp3AfterTwoTagsAndPadding",
                   id3(20) + id3(5) + std::string(300, '\0') + mp3_frame(), SoundKind::mpeg,
                   "an MP3", 345},
        Identified{"Mp3AfterBytesOfNoFrame", kJunk + mp3_frame() + mp3_frame() + mp3_frame(),
                   SoundKind::mpeg, "an MP3", 1000},
        // One header among other bytes, with no frame after it where it says, is no MP3.
        Identified{"LoneFrameHeader", kJunk + std::string("\xFF\xFB\x90\x64", 4) + kJunk,
                   SoundKind::none, "", 0},
        Identified{"TagWithNothingAfterIt", id3(20), SoundKind::mpeg, "an MP3", 30},
        Identified{"FlacAfterATag", id3(10) + "fLaC" + std::string(40, '\0'), SoundKind::flac,
                   "a FLAC", 20},
        Identified{"Flac", "fLaC" + std::string(40, '\0'), SoundKind::flac, "a FLAC", 0},
        Identified{"Wav", kWave, SoundKind::wav, "a WAV", 0},
        Identified{"Rf64", "RF64" + le32(0xFFFFFFFF) + "WAVE", SoundKind::wav, "a WAV", 0},
        Identified{"Bw64", "BW64" + le32(0xFFFFFFFF) + "WAVE", SoundKind::wav, "a WAV", 0},
        Identified{"Avi", "RIFF" + le32(4) + "AVI ", SoundKind::foreign, "an AVI video", 0},
        Identified{"WebpPicture", "RIFF" + le32(4) + "WEBP", SoundKind::none, "", 0},
        Identified{"Aiff", "FORM" + le32(4) + "AIFF", SoundKind::aiff, "an AIFF", 0},
        Identified{"AiffC", "FORM" + le32(4) + "AIFC", SoundKind::aiff, "an AIFF", 0},
        Identified{"Vorbis", ogg_page("\x01vorbis" + std::string(23, '\0')), SoundKind::vorbis,
                   "an OGG (Vorbis)", 0},
        Identified{"Opus", ogg_page("OpusHead" + std::string(11, '\0')), SoundKind::opus, "an Opus",
                   0},
        Identified{"FlacInOgg",
                   ogg_page("\x7f"
                            "FLAC" +
                            std::string(46, '\0')),
                   SoundKind::ogg_flac, "a FLAC (in Ogg)", 0},
        Identified{"Speex", ogg_page("Speex   " + std::string(72, '\0')), SoundKind::foreign,
                   "an Ogg Speex", 0},
        Identified{"OggCutShort", "OggS", SoundKind::vorbis, "an OGG", 0},
        Identified{"M4a", ftyp("M4A "), SoundKind::foreign, "an M4A (AAC)", 0},
        Identified{"Mp4", ftyp("isom"), SoundKind::foreign, "an MP4 (M4A)", 0},
        Identified{"PhoneRecording", ftyp("3gp4"), SoundKind::foreign, "a 3GP (phone recording)",
                   0},
        Identified{"QuickTime", ftyp("qt  "), SoundKind::foreign, "a QuickTime (MOV)", 0},
        Identified{
            "Wma",
            std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16),
            SoundKind::foreign, "a WMA (Windows Media)", 0},
        Identified{"Aac", std::string("\xFF\xF1\x50\x80", 4), SoundKind::foreign, "an AAC", 0},
        Identified{"AacAfterATag", id3(10) + std::string("\xFF\xF1\x50\x80", 4), SoundKind::foreign,
                   "an AAC", 0},
        Identified{"Amr", "#!AMR\n", SoundKind::foreign, "an AMR (voice recording)", 0},
        Identified{"Midi", "MThd" + le32(6), SoundKind::foreign, "a MIDI", 0},
        Identified{"SunAu", ".snd" + le32(0), SoundKind::foreign, "a Sun AU", 0},
        Identified{"WebM", std::string("\x1a\x45\xdf\xa3", 4), SoundKind::foreign,
                   "a WebM or Matroska (MKA)", 0}),
    [](const ::testing::TestParamInfo<Identified>& info) { return std::string(info.param.label); });

// The size written is that of the body without its pad byte, so "INFOx" says 5 but takes 8 + 6 =
// 14 bytes in the file. Cases that need a wrong size or no pad write the id and le32 by hand.
std::string chunk(const std::string& id, const std::string& body) {
  return id + le32(static_cast<std::uint32_t>(body.size())) + body +
         (body.size() % 2 ? std::string(1, '\0') : "");
}
// The 16-byte format of plain PCM: encoding 1, 2 channels, 8000 Hz, 8000 * 4 = 32000 bytes a
// second, 4 bytes a frame, 16 bits a sample.
const std::string kFormat =
    std::string("\x01\0\x02\0", 4) + le32(8000) + le32(32000) + std::string("\x04\0\x10\0", 4);
// The size in the header counts "WAVE" and the chunks, not the 8 bytes before them. The first
// chunk therefore starts at byte 12.
std::string wave_of(const std::string& chunks, const char* mark = "RIFF") {
  return mark + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

struct Layout {
  const char* label;
  std::string bytes;
  bool found;
  size_t data_at, data_size;
  unsigned encoding;
};
void PrintTo(const Layout& c, std::ostream* os) { *os << c.label; }

// This fixture hides nothing in the audio namespace but shares a name with a type there, so the
// test has to write audio::WaveLayout for the result.
class WaveLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(WaveLayout, FormatAndSoundAreFound) {
  const Layout& c = GetParam();
  const std::optional<audio::WaveLayout> layout = audio::read_wave_layout(c.bytes);
  ASSERT_EQ(layout.has_value(), c.found);
  // A case with no layout ends here, because reading through the empty optional below would be
  // undefined.
  if (!c.found) return;
  EXPECT_EQ(layout->data_at, c.data_at);
  EXPECT_EQ(layout->data_size, c.data_size);
  EXPECT_EQ(layout->encoding, c.encoding);
  // The extensible case expects encoding 3, taken from its subformat, while its format still keeps
  // all 40 bytes. The other layouts found have the 16 bytes of kFormat.
  EXPECT_EQ(layout->format.size(), c.encoding == 0xFFFE || c.encoding == 3 ? 40u : 16u);
}

// 400 bytes are 100 frames of kFormat, the count given in the ds64 and fact chunks. The byte 0x11
// is no printable character, so the sound cannot be taken for the id of a following chunk.
const std::string kSound(400, '\x11');
// Encoding 0xFFFE says that the real one is in the 16-byte subformat at the end, whose first two
// bytes give 3, floating point. The 0x16 counts the 22 bytes that follow the first 18, which makes
// 40.
const std::string kExtensible = std::string("\xFE\xFF\x02\0", 4) + le32(8000) + le32(64000) +
                                std::string("\x08\0\x20\0\x16\0\x20\0", 8) + le32(3) +
                                std::string("\x03\0\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 16);

// data_at is the first byte of sound: 12 for the file header, 24 for the format chunk and 8 for
// the data chunk's own header give 44. A padded LIST of 14 bytes moves it to 58, an unpadded one
// to 57. A size of 0, all ones or more than is there comes out as the 400 bytes left in the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, WaveLayout,
    ::testing::Values(
        Layout{"Plain", wave_of(chunk("fmt ", kFormat) + chunk("data", kSound)), true, 44, 400, 1},
        Layout{"OddChunkPadded",
               wave_of(chunk("fmt ", kFormat) + chunk("LIST", "INFOx") + chunk("data", kSound)),
               true, 58, 400, 1},
        Layout{"OddChunkNotPadded",
               wave_of(chunk("fmt ", kFormat) + "LIST" + le32(5) + "INFOx" + chunk("data", kSound)),
               true, 57, 400, 1},
        // A pad byte that is not 0 but a letter, before a whole chunk: still a pad byte.
        Layout{
            "PrintablePadByte",
            wave_of(chunk("fmt ", kFormat) + "LIST" + le32(5) + "INFOxX" + chunk("data", kSound)),
            true, 58, 400, 1},
        Layout{"DataFirst", wave_of(chunk("data", kSound) + chunk("fmt ", kFormat)), true, 20, 400,
               1},
        Layout{"SizeLeftAtZero", wave_of(chunk("fmt ", kFormat) + "data" + le32(0) + kSound), true,
               44, 400, 1},
        Layout{"SizeAllOnes", wave_of(chunk("fmt ", kFormat) + "data" + le32(0xFFFFFFFF) + kSound),
               true, 44, 400, 1},
        Layout{"CutShort", wave_of(chunk("fmt ", kFormat) + "data" + le32(4000) + kSound), true, 44,
               400, 1},
        // An empty data chunk followed by another chunk is empty.
        Layout{"EmptyData",
               wave_of(chunk("fmt ", kFormat) + chunk("data", "") + chunk("LIST", "INFO")), true,
               44, 0, 1},
        Layout{"Rf64",
               wave_of(chunk("ds64", le64(0) + le64(400) + le64(100) + le32(0)) +
                           chunk("fmt ", kFormat) + "data" + le32(0xFFFFFFFF) + kSound,
                       "RF64"),
               true, 80, 400, 1},
        Layout{"Extensible", wave_of(chunk("fmt ", kExtensible) + chunk("data", kSound)), true, 68,
               400, 3},
        Layout{"NoFormat", wave_of(chunk("data", kSound)), false, 0, 0, 0},
        Layout{"NoData", wave_of(chunk("fmt ", kFormat) + chunk("LIST", "INFO")), false, 0, 0, 0},
        Layout{"HeaderOnly", "RIFF", false, 0, 0, 0}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.label); });

TEST(WaveLayoutTest, PlainHeaderHoldsTheFormatAndTheSoundsSize) {
  // The bext body is odd, so the format chunk is found only if its pad byte is passed over.
  const std::string file = wave_of(chunk("bext", std::string(603, 'b')) + chunk("fmt ", kFormat) +
                                   chunk("fact", le32(100)) + chunk("data", kSound));
  const auto layout = audio::read_wave_layout(file);
  ASSERT_TRUE(layout.has_value());
  const std::string header = audio::plain_wave_header(*layout);
  // bext is left out, while the format and fact chunks are kept. The header stops after the data
  // size, and its RIFF size of 448 already counts the 400 bytes of sound that belong behind it.
  EXPECT_EQ(header, "RIFF" + le32(4 + 24 + 12 + 8 + 400) + "WAVE" + chunk("fmt ", kFormat) +
                        chunk("fact", le32(100)) + "data" + le32(400));
}

TEST(SoundTextsTest, LengthsAndSizesAsTheOperatorReadsThem) {
  // Short lengths keep a tenth where there is one, and 9.96 rounds to 10 without a ".0". From 42.7
  // and 760.9 the fraction is dropped, not rounded.
  const std::pair<double, const char*> lengths[] = {
      {0.04, "0 seconds"},  {1.0, "1 second"},    {2.5, "2.5 seconds"},   {3.0, "3 seconds"},
      {9.96, "10 seconds"}, {42.7, "42 seconds"}, {760.9, "12 min 40 s"}, {920.0, "15 min 20 s"},
  };
  for (const auto& [seconds, text] : lengths)
    EXPECT_EQ(audio::duration_text(seconds), text) << seconds;
  // Units are decimal, so 64 * 1024 * 1024 = 67108864 bytes read as 67 MB. With the flag set, any
  // remainder goes up to the next step shown: 1001 bytes become 2 kB and 1500000001 become 1.6 GB,
  // while an exact 106000000 stays at 106 MB.
  const std::tuple<unsigned long long, bool, const char*> sizes[] = {
      {999, true, "999 bytes"},
      {1001, true, "2 kB"},
      {1001, false, "1 kB"},
      {64ull << 20, false, "67 MB"},
      {(64ull << 20) + 1, true, "68 MB"},
      {106000000, true, "106 MB"},
      {1500000001, true, "1.6 GB"},
  };
  for (const auto& [bytes, up, text] : sizes)
    EXPECT_EQ(audio::file_size_text(bytes, up), text) << bytes;
}

// The bound on the decoded sound, and the words of its refusal, at a bound small enough to
// reach: a WAV whose length is known before it is decoded.
TEST(DecodeSoundTest, SoundBeyondTheBoundIsRefusedWithItsLength) {
  const std::string format =
      std::string("\x01\0\x01\0", 4) + le32(8000) + le32(16000) + std::string("\x02\0\x10\0", 4);
  // 40000 bytes, and each sample is 0x4040, or 16448: about half of full scale, so the sound does
  // not count as silent below.
  const std::string sound(8000 * 2 * 5 / 2, '\x40');  // 2.5 seconds of mono at 8 kHz
  const std::string file = wave_of(chunk("fmt ", format) + chunk("data", sound));
  // The bound is in bytes of decoded sound: 16000 bytes at 16000 bytes a second is the "1 second"
  // in the message.
  EXPECT_EQ(audio::decode_sound(file, 8000 * 2).problem,
            "the sound is 2.5 seconds long; Tolvane plays sounds up to 1 second long: cut it to "
            "the part the bell needs");
  // A bound exactly as large as the sound still lets it through.
  const audio::DecodedSound whole = audio::decode_sound(file, sound.size());
  // This must stop the test on a refusal, as the next line reads through whole.wav.
  ASSERT_EQ(whole.problem, "");
  EXPECT_EQ(whole.wav->size(), 44 + sound.size());
  EXPECT_DOUBLE_EQ(whole.seconds, 2.5);
  EXPECT_FALSE(whole.silent);
}

}  // namespace
