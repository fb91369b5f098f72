/*
 * Decides whether a sound's bytes would play, by decoding the start of them in memory and throwing
 * the samples away. check_playable picks a type from the name, falls back to the first bytes, and
 * hands the bytes to the one matching routine. The MP3, Ogg and FLAC routines run a real decoder
 * until enough frames have come out, while the WAV routine only walks the chunk headers. Ogg and
 * FLAC read through callbacks that share a Memory cursor over the caller's string. A decoder that
 * cannot be created or opened counts as not playable.
 */
#include "audio/sound_check.hpp"

#include <FLAC/stream_decoder.h>
#include <mpg123.h>
#include <strings.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "audio/audio_output.hpp"

namespace audio {

namespace {

// Decoding stops once this many sample frames have come out: the start of a
// file shows that it decodes, and a long one is not decoded whole.
constexpr long kEnoughFrames = 44100;

// False when the bytes end before the magic would, so compare never gets a position past the end
// of the string.
bool starts_with(const std::string& bytes, size_t at, const char* magic) {
  const size_t n = std::strlen(magic);
  return bytes.size() >= at + n && bytes.compare(at, n, magic) == 0;
}

// What SDL_mixer makes of bytes it is given no type for.
NamedType type_from_bytes(const std::string& b) {
  // Twelve bytes reach the end of "WAVE" and also make the u(0) and u(1) reads below valid.
  if (b.size() < 12) return NamedType::none;
  if (starts_with(b, 0, "RIFF") && starts_with(b, 8, "WAVE")) return NamedType::wav;
  if (starts_with(b, 0, "OggS")) {
    // An Ogg page header is 27 bytes plus a segment table, which has one entry for a short first
    // packet, so that packet starts at byte 28.
    return starts_with(b, 28, "OpusHead") ? NamedType::opus : NamedType::ogg;
  }
  if (starts_with(b, 0, "fLaC")) return NamedType::flac;
  if (starts_with(b, 0, "MThd")) return NamedType::midi;
  const auto u = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  // The mask keeps three sync bits and the two layer bits, and 0xE2 means Layer III. For example
  // 0xFB & 0xE6 is 0xE2 and matches, while Layer II's 0xFD gives 0xE4 and does not.
  if (starts_with(b, 0, "ID3") || (u(0) == 0xFF && (u(1) & 0xE6) == 0xE2)) return NamedType::mp3;
  return NamedType::none;  // SDL_mixer would try it as a tracker module
}

// Bytes read by the decoders' callbacks.
struct Memory {
  // A reference, not a copy: the string must outlive the decoder that reads through it.
  const std::string& bytes;
  // Never greater than bytes.size(), which keeps the subtraction in read from wrapping; seek
  // refuses targets that would break this.
  size_t at = 0;

  size_t read(void* into, size_t n) {
    n = std::min(n, bytes.size() - at);
    std::memcpy(into, bytes.data() + at, n);
    at += n;
    return n;
  }
  // Seeking exactly to the end is allowed, and the next read then returns 0. A refused seek leaves
  // the position as it was.
  bool seek(long long offset, int whence) {
    long long to = whence == SEEK_SET ? offset
                   : whence == SEEK_CUR ? static_cast<long long>(at) + offset
                                        : static_cast<long long>(bytes.size()) + offset;
    if (to < 0 || to > static_cast<long long>(bytes.size())) return false;
    at = static_cast<size_t>(to);
    return true;
  }
};

bool mp3_decodes(const std::string& bytes) {
  // Checks may run on several threads, so the library's global setup is done once under a flag.
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  int err = MPG123_OK;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (h == nullptr) return false;
  // libmpg123 would print its notes about a broken stream on standard error.
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  long frames = 0;
  if (mpg123_open_feed(h) == MPG123_OK &&
      mpg123_feed(h, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) ==
          MPG123_OK) {
    long rate = 0;
    int channels = 0, encoding = 0;
    // Reads ahead to the first valid frame header, so bytes without one fail here, before any
    // decoding.
    if (mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK && channels > 0) {
      const int frame_bytes = channels * mpg123_encsize(encoding);
      unsigned char buffer[16384];
      while (frames < kEnoughFrames && frame_bytes > 0) {
        size_t got = 0;
        const int rc = mpg123_read(h, buffer, sizeof buffer, &got);
        // Counted before rc is tested, since the call that reports the end can still deliver
        // samples. With 16-bit stereo a full buffer is 16384 / 4 = 4096 frames, so eleven reads
        // pass the limit.
        frames += static_cast<long>(got) / frame_bytes;
        if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
      }
    }
  }
  mpg123_delete(h);
  return frames > 0;
}

bool ogg_decodes(const std::string& bytes) {
  Memory memory{bytes};
  ov_callbacks callbacks{};
  callbacks.read_func = [](void* into, size_t size, size_t count, void* m) -> size_t {
    // Follows fread: the result is in items, not bytes, and a zero item size must not reach the
    // division.
    return size == 0 ? 0 : static_cast<Memory*>(m)->read(into, size * count) / size;
  };
  callbacks.seek_func = [](void* m, ogg_int64_t offset, int whence) -> int {
    return static_cast<Memory*>(m)->seek(offset, whence) ? 0 : -1;
  };
  // With no close function, ov_clear leaves the data source alone; it is a local here and needs no
  // closing.
  callbacks.close_func = nullptr;
  callbacks.tell_func = [](void* m) -> long { return static_cast<long>(static_cast<Memory*>(m)->at); };
  OggVorbis_File file;
  // A failed open has already released what it set up, so ov_clear is not called on this path.
  if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0) return false;
  long frames = 0;
  const vorbis_info* info = ov_info(&file, -1);
  if (info != nullptr && info->channels > 0) {
    char buffer[16384];
    int section = 0;
    while (frames < kEnoughFrames) {
      // Asks for little-endian, 2-byte, signed samples. The result is in bytes, hence the division
      // by 2 * channels below.
      const long got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section);
      if (got == OV_HOLE) continue;  // a gap in the stream; decoding goes on after it
      if (got <= 0) break;
      frames += got / (2 * info->channels);
    }
  }
  ov_clear(&file);
  return frames > 0;
}

struct FlacRun {
  Memory memory;
  bool have_info = false;
  bool error = false;
  long frames = 0;
};

bool flac_decodes(const std::string& bytes) {
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  if (decoder == nullptr) return false;
  FlacRun run{Memory{bytes}};
  // These lambdas capture nothing so that they convert to C function pointers; their state arrives
  // through the last argument, which is &run.
  auto read = [](const FLAC__StreamDecoder*, FLAC__byte into[], size_t* n,
                 void* r) -> FLAC__StreamDecoderReadStatus {
    *n = static_cast<FlacRun*>(r)->memory.read(into, *n);
    return *n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                   : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  };
  auto seek = [](const FLAC__StreamDecoder*, FLAC__uint64 to,
                 void* r) -> FLAC__StreamDecoderSeekStatus {
    return static_cast<FlacRun*>(r)->memory.seek(static_cast<long long>(to), SEEK_SET)
               ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
               : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  };
  auto tell = [](const FLAC__StreamDecoder*, FLAC__uint64* at,
                 void* r) -> FLAC__StreamDecoderTellStatus {
    *at = static_cast<FlacRun*>(r)->memory.at;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  };
  auto length = [](const FLAC__StreamDecoder*, FLAC__uint64* n,
                   void* r) -> FLAC__StreamDecoderLengthStatus {
    *n = static_cast<FlacRun*>(r)->memory.bytes.size();
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
  };
  auto eof = [](const FLAC__StreamDecoder*, void* r) -> FLAC__bool {
    const Memory& m = static_cast<FlacRun*>(r)->memory;
    return m.at >= m.bytes.size();
  };
  auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[],
                  void* r) -> FLAC__StreamDecoderWriteStatus {
    // blocksize counts samples per channel, which is the same unit as kEnoughFrames. The samples
    // themselves are ignored.
    static_cast<FlacRun*>(r)->frames += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  };
  auto metadata = [](const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* r) {
    if (m->type == FLAC__METADATA_TYPE_STREAMINFO) static_cast<FlacRun*>(r)->have_info = true;
  };
  auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* r) {
    // Stays set once raised, so the loop below stops at the first damaged frame.
    static_cast<FlacRun*>(r)->error = true;
  };
  // FLAC in an Ogg container starts as Ogg does.
  const bool in_ogg = starts_with(bytes, 0, "OggS");
  // A libFLAC built without Ogg support reports that as its init status, and the file is then
  // refused.
  const FLAC__StreamDecoderInitStatus init =
      in_ogg ? FLAC__stream_decoder_init_ogg_stream(decoder, read, seek, tell, length, eof, write,
                                                    metadata, error, &run)
             : FLAC__stream_decoder_init_stream(decoder, read, seek, tell, length, eof, write,
                                                metadata, error, &run);
  if (init == FLAC__STREAM_DECODER_INIT_STATUS_OK &&
      FLAC__stream_decoder_process_until_end_of_metadata(decoder) && run.have_info && !run.error) {
    while (run.frames < kEnoughFrames && !run.error) {
      if (!FLAC__stream_decoder_process_single(decoder)) break;
      // process_single also succeeds at the end of the stream, so without this test a file shorter
      // than kEnoughFrames would loop for ever.
      if (FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
    }
  }
  FLAC__stream_decoder_delete(decoder);
  // Frames decoded before an error still count.
  return run.frames > 0;
}

// The caller must have checked that both bytes exist. Bytes 0x44 0xAC give 0xAC44, which is 44100.
unsigned le16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t le32(const std::string& b, size_t at) {
  return le16(b, at) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

// The sample encodings SDL_mixer 2.6's WAV reader plays (not ADPCM, not GSM).
bool wav_encoding_plays(unsigned tag, unsigned bits) {
  switch (tag) {
    case 0x0001:  // integer PCM
      return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case 0x0003:  // IEEE float
      return bits == 32 || bits == 64;
    case 0x0006:  // A-law
    case 0x0007:  // mu-law
      return bits == 8;
    default:
      return false;
  }
}

// A RIFF WAVE file's format chunk, then at least one whole frame of samples. Its
// samples need no decoder: SDL_mixer reads them as they are.
bool wav_decodes(const std::string& b) {
  if (!starts_with(b, 0, "RIFF") || !starts_with(b, 8, "WAVE")) return false;
  bool have_format = false;
  unsigned tag = 0, channels = 0, block = 0, bits = 0;
  std::uint32_t rate = 0;
  // Chunks start after "RIFF", the size and "WAVE". The condition guarantees a whole 8-byte chunk
  // header, so the length read is in range and body is at most b.size().
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t length = le32(b, at + 4);
    const size_t body = at + 8;
    if (starts_with(b, at, "fmt ")) {
      if (length < 16 || body + 16 > b.size()) return false;
      tag = le16(b, body);
      channels = le16(b, body + 2);
      rate = le32(b, body + 4);
      block = le16(b, body + 12);
      bits = le16(b, body + 14);
      if (tag == 0xFFFE) {  // WAVE_FORMAT_EXTENSIBLE: the encoding is in its sub-format
        // The extensible format chunk is 40 bytes long, and its sub-format identifier starts at
        // offset 24 with the ordinary encoding tag in its first two bytes.
        if (length < 40 || body + 40 > b.size()) return false;
        tag = le16(b, body + 24);
      }
      have_format = true;
    } else if (starts_with(b, at, "data")) {
      // A declared length beyond the end of the file is cut to what is there, so a truncated file
      // still passes if one whole block remains.
      const size_t present = std::min<size_t>(length, b.size() - body);
      // The first data chunk settles the answer, and one that comes before the format chunk is
      // refused.
      return have_format && wav_encoding_plays(tag, bits) && channels > 0 && rate > 0 &&
             block > 0 && present >= block;
    }
    // Chunks are padded to an even size: a length of 5 takes up 6 bytes.
    at = body + length + (length & 1);
  }
  return false;
}

}  // namespace

NamedType type_from_name(const std::string& path) {
  const size_t dot = path.rfind('.');
  // A dot in a directory name is no extension: "bells.d/ring" gives none.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return NamedType::none;
  const char* ext = path.c_str() + dot + 1;
  struct Known {
    const char* ext;
    NamedType type;
  };
  static const Known known[] = {
      {"wav", NamedType::wav},   {"mid", NamedType::midi},   {"midi", NamedType::midi},
      {"kar", NamedType::midi},  {"ogg", NamedType::ogg},    {"opus", NamedType::opus},
      {"flac", NamedType::flac}, {"mpg", NamedType::mp3},    {"mpeg", NamedType::mp3},
      {"mp3", NamedType::mp3},   {"mad", NamedType::mp3}};
  for (const Known& k : known) {
    // Case is ignored, so "RING.MP3" is MP3.
    if (strcasecmp(ext, k.ext) == 0) return k.type;
  }
  return NamedType::none;
}

std::string check_playable(const std::string& path, const std::string& bytes) {
  NamedType type = type_from_name(path);
  // The name wins over the content: FLAC data named "ring.wav" is checked as WAV and refused.
  if (type == NamedType::none) type = type_from_bytes(bytes);
  bool plays = false;
  switch (type) {
    case NamedType::wav:
      plays = wav_decodes(bytes);
      break;
    case NamedType::mp3:
      plays = mp3_decodes(bytes);
      break;
    case NamedType::ogg:
      plays = ogg_decodes(bytes);
      break;
    case NamedType::flac:
      plays = flac_decodes(bytes);
      break;
    // Recognised or not, these have no check here and are reported as not playable.
    case NamedType::opus:
    case NamedType::midi:
    case NamedType::none:
      break;
  }
  return plays ? std::string() : std::string(kNotPlayable);
}

}  // namespace audio
