#include "audio/sound_format.hpp"

#include <cstdint>
#include <cstring>

namespace audio {

namespace {

bool has(std::string_view b, size_t at, const char* magic, size_t n) {
  return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
}
bool has(std::string_view b, size_t at, const char* magic) {
  return has(b, at, magic, std::strlen(magic));
}
unsigned byte(std::string_view b, size_t at) { return static_cast<unsigned char>(b[at]); }

// The length of an MPEG audio frame from its header, or 0 when it cannot be
// told (a free-format stream) or the header is not one.
size_t mpeg_frame_length(std::string_view b, size_t at) {
  if (!mpeg_header_at(b, at)) return 0;
  static const unsigned kbps[2][3][15] = {
      // MPEG-1: layers I, II, III
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      // MPEG-2 and 2.5
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static const unsigned rates[3][3] = {
      {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  const unsigned version = (byte(b, at + 1) >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
  const unsigned layer = 4 - ((byte(b, at + 1) >> 1) & 3);
  const unsigned bitrate_index = byte(b, at + 2) >> 4;
  const unsigned rate_index = (byte(b, at + 2) >> 2) & 3;
  const unsigned padding = (byte(b, at + 2) >> 1) & 1;
  const bool mpeg1 = version == 3;
  const unsigned bitrate = kbps[mpeg1 ? 0 : 1][layer - 1][bitrate_index] * 1000;
  const unsigned rate = rates[mpeg1 ? 0 : version == 2 ? 1 : 2][rate_index];
  if (bitrate == 0) return 0;
  if (layer == 1) return (12 * bitrate / rate + padding) * 4;
  if (layer == 3 && !mpeg1) return 72 * bitrate / rate + padding;
  return 144 * bitrate / rate + padding;
}

// Three frames in a row, each where the one before says the next begins: what
// tells MPEG audio from bytes that happen to look like one header (a UTF-16 text
// begins with one). At the start of a file, one that ends sooner counts: an MP3 cut
// short is a damaged MP3.
bool mpeg_frames_from(std::string_view b, size_t at, bool may_end) {
  for (int frame = 0; frame < 3; ++frame) {
    const size_t length = mpeg_frame_length(b, at);
    if (length == 0) return false;
    at += length;
    if (at >= b.size()) return may_end || (at == b.size() && frame > 0);
  }
  return mpeg_header_at(b, at);
}

// An ID3v2 tag at the offset: its whole length, header and footer included; else 0.
size_t id3_length(std::string_view b, size_t at) {
  if (!has(b, at, "ID3") || b.size() < at + 10) return 0;
  if (byte(b, at + 3) == 0xFF || byte(b, at + 4) == 0xFF) return 0;
  size_t size = 0;
  for (int i = 6; i < 10; ++i) {
    if (byte(b, at + i) >= 0x80) return 0;
    size = size << 7 | byte(b, at + i);
  }
  const bool footer = (byte(b, at + 5) & 0x10) != 0;
  return 10 + size + (footer ? 10 : 0);
}

SoundFormat is(SoundKind kind, const char* name, size_t offset = 0) {
  return SoundFormat{kind, name, offset};
}
SoundFormat foreign(const char* name) { return is(SoundKind::foreign, name); }

SoundFormat ogg_format(std::string_view b, size_t at) {
  // The first page opens the first stream; its first packet says the codec. A file
  // cut short before it says is a damaged Ogg file, for the decoder to find so.
  if (b.size() < at + 27) return is(SoundKind::vorbis, "an OGG", at);
  const size_t packet = at + 27 + byte(b, at + 26);
  if (b.size() < packet + 8) return is(SoundKind::vorbis, "an OGG", at);
  if (has(b, packet, "\x01vorbis")) return is(SoundKind::vorbis, "an OGG (Vorbis)", at);
  if (has(b, packet, "OpusHead")) return is(SoundKind::opus, "an Opus", at);
  if (has(b, packet,
          "\x7f"
          "FLAC"))
    return is(SoundKind::ogg_flac, "a FLAC (in Ogg)", at);
  if (has(b, packet, "Speex   ")) return foreign("an Ogg Speex");
  if (has(b, packet, "\x80theora")) return foreign("an Ogg video (Theora)");
  return foreign("an Ogg");
}

SoundFormat mp4_format(std::string_view b, size_t at) {
  const std::string_view brand = b.substr(at + 8, 4);
  if (brand == "M4A " || brand == "M4B " || brand == "M4P ") return foreign("an M4A (AAC)");
  if (brand == "qt  ") return foreign("a QuickTime (MOV)");
  if (brand.substr(0, 3) == "3gp" || brand.substr(0, 3) == "3g2") {
    return foreign("a 3GP (phone recording)");
  }
  return foreign("an MP4 (M4A)");
}

// The format whose mark begins at the offset, or none; after an ID3 tag, one MPEG
// frame header is enough.
SoundFormat format_at(std::string_view b, size_t at, bool tagged) {
  if ((has(b, at, "RIFF") || has(b, at, "RF64") || has(b, at, "BW64")) && has(b, at + 8, "WAVE")) {
    return is(SoundKind::wav, "a WAV", at);
  }
  if (has(b, at, "RIFF")) {
    if (has(b, at + 8, "AVI ")) return foreign("an AVI video");
    if (has(b, at + 8, "RMID")) return foreign("a MIDI");
    if (has(b, at + 8, "CDXA")) return foreign("a video CD (MPEG)");
    return {};
  }
  if (has(b, at, "RIFX") && has(b, at + 8, "WAVE")) return foreign("a big-endian WAV (RIFX)");
  if (has(b, at, "FORM")) {
    if (has(b, at + 8, "AIFF") || has(b, at + 8, "AIFC")) return is(SoundKind::aiff, "an AIFF", at);
    if (has(b, at + 8, "8SVX") || has(b, at + 8, "16SV")) return foreign("an Amiga IFF (8SVX)");
    return {};
  }
  if (has(b, at, "fLaC")) return is(SoundKind::flac, "a FLAC", at);
  if (has(b, at, "OggS")) return ogg_format(b, at);
  if (has(b, at + 4, "ftyp") && b.size() >= at + 12) return mp4_format(b, at);
  static const char kAsf[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
  if (has(b, at, kAsf, 16)) return foreign("a WMA (Windows Media)");
  struct Mark {
    const char* magic;
    size_t length;
    const char* name;
  };
  static const Mark marks[] = {
      {"MThd", 4, "a MIDI"},
      {".snd", 4, "a Sun AU"},
      {"caff", 4, "a CAF (Apple Core Audio)"},
      {"wvpk", 4, "a WavPack"},
      {"MAC ", 4, "a Monkey's Audio (APE)"},
      {"MPCK", 4, "a Musepack"},
      {"MP+", 3, "a Musepack"},
      {"TTA1", 4, "a TTA"},
      {"#!AMR", 5, "an AMR (voice recording)"},
      {"#!SILK", 6, "a SILK (voice message)"},
      {"\x02#!SILK", 7, "a SILK (voice message)"},
      {"\x1a\x45\xdf\xa3", 4, "a WebM or Matroska (MKA)"},
      {"FLV\x01", 4, "a Flash video (FLV)"},
      {".RMF", 4, "a RealMedia"},
      {".ra\xfd", 4, "a RealAudio"},
      {"DSD ", 4, "a DSD (DSF)"},
      {"FRM8", 4, "a DSDIFF (DFF)"},
      {"Creative Voice File\x1a", 20, "a Creative Voice (VOC)"},
      {"ADIF", 4, "an AAC"},
      {"\x0b\x77", 2, "an AC-3 (Dolby Digital)"},
      {"\x00\x00\x01\xba", 4, "an MPEG video"},
      {"\x00\x00\x01\xb3", 4, "an MPEG video"},
  };
  for (const Mark& m : marks) {
    if (has(b, at, m.magic, m.length)) return foreign(m.name);
  }
  // AAC in ADTS frames: MPEG's frame sync with the layer bits at 0.
  if (b.size() >= at + 2 && byte(b, at) == 0xFF && (byte(b, at + 1) & 0xF6) == 0xF0) {
    return foreign("an AAC");
  }
  if (mpeg_header_at(b, at) && (tagged || mpeg_frames_from(b, at, true))) {
    return is(SoundKind::mpeg, "an MP3", at);
  }
  return {};
}

// How far past a tag a sound's first frame is looked for, and how far into a file
// without any known mark.
constexpr size_t kFrameSearch = 64 * 1024;

}  // namespace

bool mpeg_header_at(std::string_view b, size_t at) {
  if (b.size() < at + 4 || byte(b, at) != 0xFF || (byte(b, at + 1) & 0xE0) != 0xE0) return false;
  const unsigned version = (byte(b, at + 1) >> 3) & 3;
  const unsigned layer = (byte(b, at + 1) >> 1) & 3;
  const unsigned bitrate_index = byte(b, at + 2) >> 4;
  const unsigned rate_index = (byte(b, at + 2) >> 2) & 3;
  const unsigned emphasis = byte(b, at + 3) & 3;
  return version != 1 && layer != 0 && bitrate_index != 15 && rate_index != 3 && emphasis != 2;
}

SoundFormat identify_sound(std::string_view b) {
  size_t at = 0;
  bool tagged = false;
  // ID3 tags come before MP3s, and some tools put them before FLAC and AAC too.
  for (size_t length; (length = id3_length(b, at)) != 0 && at + length <= b.size();) {
    at += length;
    tagged = true;
    // Taggers often leave zeros beyond the size the tag gives.
    const size_t tag_end = at;
    while (at < b.size() && b[at] == '\0' && at - tag_end < kFrameSearch) ++at;
  }
  SoundFormat found = format_at(b, at, tagged);
  if (found.kind != SoundKind::none) return found;
  // Some tools leave bytes before an MP3's first frame; frames that follow one
  // another show where it begins.
  const size_t end = std::min(b.size(), at + kFrameSearch);
  for (size_t i = at; i + 4 <= end; ++i) {
    if (byte(b, i) == 0xFF && mpeg_frames_from(b, i, false))
      return is(SoundKind::mpeg, "an MP3", i);
  }
  // A tag with no frame found after it was meant for an MP3.
  if (tagged) return is(SoundKind::mpeg, "an MP3", at);
  return {};
}

}  // namespace audio
