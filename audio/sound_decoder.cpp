/*
 * Turns the bytes of a sound file into one 16-bit PCM WAV in memory, or into a sentence telling
 * the operator why it cannot. decode_sound identifies the format from the bytes, lays the sound
 * out as a Pieces reader and hands it to the one decoder for that kind; each decoder's callbacks
 * read and seek in that reader. Every decoder delivers interleaved float frames to a Pcm, which
 * tracks the peak, enforces the size bound and finally writes the WAV header. The Pcm can only be
 * made once the decoder has reported channels and rate, so opening comes first, then the layout
 * check, then the sample loop. Failures come back in DecodedSound::problem with no WAV attached.
 */
#include "audio/sound_decoder.hpp"

#include <FLAC/stream_decoder.h>
#include <mpg123.h>
#include <opusfile.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "audio/audio_output.hpp"
#include "audio/sound_format.hpp"
#include "audio/wave_layout.hpp"

namespace audio {

namespace {

constexpr const char* kSaveAs = "save it as MP3, WAV, OGG, Opus or FLAC";

// The name carries its article, as "an MP3" would, so it follows "this is" directly.
std::string problem_foreign(const std::string& name) {
  return "this is " + name + " file, which Tolvane cannot play: " + kSaveAs;
}
std::string problem_damaged(const std::string& name) {
  return "this looks like " + name +
         " file, but it is damaged: no sound could be read from it; save or download it again";
}
// Drops the article: "an MP3" gives "MP3". Without a space, find returns npos, npos + 1 wraps to 0
// and the whole name is kept.
std::string bare(const std::string& name) { return name.substr(name.find(' ') + 1); }
std::string problem_no_sound(const std::string& name) {
  return "this " + bare(name) + " file holds no sound: record or save it again";
}
std::string problem_encoding(unsigned encoding) {
  return "this WAV file holds its sound as " + wave_encoding_name(encoding) +
         ", which Tolvane cannot play: save it as MP3, PCM WAV, OGG, Opus or FLAC";
}
// With at_least the length is only a lower bound: "longer than 12 min 40 s" in place of "15 min 20
// s long".
std::string problem_too_long(double seconds, double most, bool at_least) {
  return std::string("the sound is ") + (at_least ? "longer than " : "") + duration_text(seconds) +
         (at_least ? "" : " long") + "; Tolvane plays sounds up to " + duration_text(most) +
         " long: cut it to the part the bell needs";
}

// The encodings of a WAV file that play; others are named to the operator.
bool wave_encoding_decodes(unsigned encoding) {
  // Has to agree with the branches of decode_sound: what returns true here goes on to libsndfile,
  // except 0x0050 and 0x0055, which go to decode_mpeg. An encoding added here needs a decoder
  // there.
  switch (encoding) {
    case 0x0001:  // PCM
    case 0x0002:  // MS ADPCM
    case 0x0003:  // float
    case 0x0006:  // A-law
    case 0x0007:  // u-law
    case 0x0011:  // IMA ADPCM
    case 0x0031:  // GSM 6.10
    case 0x0050:  // MPEG (decoded by libmpg123)
    case 0x0055:  // MP3 (decoded by libmpg123)
      return true;
    default:
      return false;
  }
}

// Bytes read in order from a few pieces (a header made here, then the file's own
// sound), none of them copied.
class Pieces {
 public:
  // Keeps a view only, so the bytes behind each piece must outlive every read, and thus the whole
  // decode.
  void add(std::string_view piece) {
    pieces_.push_back(piece);
    size_ += piece.size();
  }
  size_t size() const { return size_; }
  size_t tell() const { return at_; }
  // A position equal to the size is allowed, as decoders seek to the end to learn the length; a
  // refused seek leaves the position where it was.
  bool seek(long long to) {
    if (to < 0 || to > static_cast<long long>(size_)) return false;
    at_ = static_cast<size_t>(to);
    return true;
  }
  // As fseek: from the start, from here or from the end.
  bool seek(long long offset, int whence) {
    // An offset from the end is normally negative or zero: with 100 bytes, -10 from SEEK_END lands
    // on 90.
    const long long base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? static_cast<long long>(at_)
                                                : static_cast<long long>(size_);
    return seek(base + offset);
  }
  // Copies up to n bytes across piece borders and returns how many; fewer than n means the end was
  // reached, and 0 at the end is what the callbacks pass on as end of file.
  size_t read(void* into, size_t n) {
    char* out = static_cast<char*>(into);
    size_t done = 0, start = 0;
    for (std::string_view piece : pieces_) {
      const size_t end = start + piece.size();
      // Pieces wholly before the position are skipped. With a 44-byte header and the position at
      // 40, a read of 10 takes 4 bytes from the header, then 6 from the start of the sound, where
      // at_ equals start.
      if (at_ < end && done < n) {
        const size_t take = std::min(n - done, end - at_);
        std::memcpy(out + done, piece.data() + (at_ - start), take);
        done += take;
        at_ += take;
      }
      start = end;
    }
    return done;
  }

 private:
  std::vector<std::string_view> pieces_;
  size_t size_ = 0;
  // Position over all the pieces as if they were joined, from 0 to size_ inclusive.
  size_t at_ = 0;
};

// Where decoded samples go: the loudest is kept, and each is written as 16-bit PCM
// after the WAV header, within the bound.
class Pcm {
 public:
  Pcm(unsigned channels, unsigned rate, size_t max_bytes, std::int64_t frames_hint)
      : channels_in_(channels),
        // SDL mixes up to eight channels down to the output; more are mixed to one here.
        channels_out_(channels <= 8 ? channels : 1),
        rate_(rate),
        max_bytes_(max_bytes) {
    // Room for the header is held from the start, since its sizes are known only in finish(); the
    // samples are appended after it.
    out_.resize(kHeader);
    // The hint comes from the file and may be far off, so it only reserves memory, and never more
    // than the bound. The product is taken in double so that a huge count cannot overflow.
    if (frames_hint > 0) {
      const double want = static_cast<double>(frames_hint) * channels_out_ * 2;
      out_.reserve(kHeader + static_cast<size_t>(std::min<double>(want, max_bytes_)));
    }
  }

  // Takes interleaved frames; false once the bound is reached.
  bool add(const float* samples, size_t frames) {
    // Two bytes for each output sample: 1024 stereo frames take 4096 bytes.
    const size_t bytes = frames * channels_out_ * 2;
    // A chunk is taken whole or not at all, and the test comes before the buffer grows. A sound
    // that fills the bound exactly still passes. The header is not counted.
    if (out_.size() - kHeader + bytes > max_bytes_) {
      over_ = true;
      return false;
    }
    const size_t at = out_.size();
    out_.resize(at + bytes);
    char* w = &out_[at];
    for (size_t f = 0; f < frames; ++f) {
      const float* frame = samples + f * channels_in_;
      float mixed = 0;
      for (unsigned c = 0; c < channels_in_; ++c) {
        // Float files can hold NaN or infinity; as zero they neither spoil the peak nor reach the
        // integer conversion in put(), which is undefined for NaN.
        const float v = std::isfinite(frame[c]) ? frame[c] : 0.0f;
        // The peak is taken from the source channels before any mixing, so channels that cancel
        // out in the mix still count as sound.
        peak_ = std::max(peak_, std::fabs(v));
        if (channels_out_ == channels_in_) {
          w = put(w, v);
        } else {
          // An average, so the mix cannot exceed the loudest channel: ten channels at 0.5 give
          // 0.5, not 5.
          mixed += v / static_cast<float>(channels_in_);
        }
      }
      if (channels_out_ != channels_in_) w = put(w, mixed);
    }
    frames_ += frames;
    return true;
  }

  // Whether a sound of that many frames is beyond the bound.
  bool beyond(std::int64_t frames) const {
    // For a length claimed by a file, before anything is decoded. It is computed in double because
    // the claimed count can be large enough to overflow an integer product.
    return static_cast<double>(frames) * channels_out_ * 2 > static_cast<double>(max_bytes_);
  }
  bool over() const { return over_; }
  std::int64_t frames() const { return frames_; }
  double seconds() const { return static_cast<double>(frames_) / rate_; }
  // The longest sound of this rate and channels the bound allows.
  double most_seconds() const {
    // 128 MiB of 16-bit stereo is 33554432 frames, which at 44100 Hz is about 760 seconds, or "12
    // min 40 s".
    return static_cast<double>(max_bytes_ / (channels_out_ * 2)) / rate_;
  }

  // Call once, after the last add(): the sample buffer is moved into the result. Callers check
  // over() and frames() first, as neither is looked at here.
  DecodedSound finish() {
    std::string header = "RIFF";
    // The RIFF size leaves out its own 8 bytes and the data size the whole header: 192000 bytes of
    // samples give 192036 here and 192000 below.
    put32(header, static_cast<std::uint32_t>(out_.size() - 8));
    header += "WAVEfmt ";
    put32(header, 16);
    put16(header, 1);  // PCM
    put16(header, channels_out_);
    put32(header, rate_);
    // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
    put32(header, rate_ * channels_out_ * 2);
    put16(header, channels_out_ * 2);
    put16(header, 16);
    header += "data";
    put32(header, static_cast<std::uint32_t>(out_.size() - kHeader));
    // The header built above is exactly kHeader bytes (12 for RIFF, 24 for the format chunk, 8 for
    // the data chunk), so it replaces the reserved bytes without shifting the samples.
    out_.replace(0, kHeader, header);
    DecodedSound sound;
    sound.seconds = seconds();
    // The floor of 1e-10 (-200 dBFS) keeps log10 away from zero. The limit of -50 dBFS is a peak
    // of about 0.00316, some 104 steps of 16-bit PCM.
    sound.silent = 20.0 * std::log10(std::max(peak_, 1e-10f)) < kSilentBelowDbfs;
    sound.wav = std::make_shared<const std::string>(std::move(out_));
    return sound;
  }

 private:
  static constexpr size_t kHeader = 44;

  // Writes one sample low byte first, as WAV requires, and returns the place for the next.
  static char* put(char* w, float v) {
    // Full scale is lopsided in 16 bits: 1.0 would scale to 32768 and is held at 32767, while -1.0
    // fits as -32768. Louder float samples are clipped here instead of wrapping round.
    const float scaled = std::clamp(v * 32768.0f, -32768.0f, 32767.0f);
    // The cast cuts towards zero, so half a step is added away from zero to round to the nearest:
    // 99.7 becomes 100 and -99.7 becomes -100.
    const int s = static_cast<int>(scaled < 0 ? scaled - 0.5f : scaled + 0.5f);
    w[0] = static_cast<char>(s & 0xFF);
    w[1] = static_cast<char>((s >> 8) & 0xFF);
    return w + 2;
  }
  static void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  }
  static void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
  }

  unsigned channels_in_;
  unsigned channels_out_;
  unsigned rate_;
  size_t max_bytes_;
  std::string out_;
  // Loudest absolute sample so far, on the decoders' scale where 1.0 is full.
  float peak_ = 0;
  // Frames accepted by add(); a chunk refused at the bound is not in it.
  std::int64_t frames_ = 0;
  bool over_ = false;
};

// Rates SDL converts from; outside them a file's header is wrong, not its sound.
bool plausible(unsigned channels, long rate) {
  // Also guards the arithmetic that follows, which divides by the channel count and by the rate.
  return channels > 0 && rate >= 1000 && rate <= 768000;
}

// Serves both refusals: before decoding, when pcm has taken no frames yet, and after the bound was
// hit while decoding.
DecodedSound too_long(const Pcm& pcm, std::int64_t frames, unsigned rate) {
  DecodedSound sound;
  // The file's own count is quoted only if it exceeds what was already decoded. With a count of 0
  // (unknown) the text says "longer than" the bound instead.
  const bool known = frames > pcm.frames();
  sound.problem = problem_too_long(known ? static_cast<double>(frames) / rate : pcm.most_seconds(),
                                   pcm.most_seconds(), !known);
  return sound;
}

// libsndfile over the pieces (WAV, AIFF and FLAC); kind says which of its formats the
// bytes must be.
DecodedSound decode_with_sndfile(Pieces& pieces, SoundKind kind, const std::string& name,
                                 size_t max_decoded) {
  SF_VIRTUAL_IO io{};
  // libsndfile takes plain function pointers, so these lambdas capture nothing and get the Pieces
  // back through the user pointer given to sf_open_virtual.
  io.get_filelen = [](void* p) -> sf_count_t { return static_cast<Pieces*>(p)->size(); };
  io.seek = [](sf_count_t offset, int whence, void* p) -> sf_count_t {
    Pieces& m = *static_cast<Pieces*>(p);
    return m.seek(offset, whence) ? static_cast<sf_count_t>(m.tell()) : -1;
  };
  io.read = [](void* into, sf_count_t n, void* p) -> sf_count_t {
    return n <= 0 ? 0 : static_cast<Pieces*>(p)->read(into, static_cast<size_t>(n));
  };
  io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
  io.tell = [](void* p) -> sf_count_t { return static_cast<Pieces*>(p)->tell(); };
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &pieces);
  // The closer is set up only after this test, so sf_close is never given a null handle.
  if (file == nullptr) return DecodedSound{problem_damaged(name), nullptr, 0, false};
  struct Closer {
    SNDFILE* f;
    ~Closer() { sf_close(f); }
  } closer{file};
  // libsndfile makes its own guess at the container from the bytes. A guess that differs from the
  // kind already identified counts as damage, so the two cannot name one file differently.
  const int major = info.format & SF_FORMAT_TYPEMASK;
  bool expected = false;
  switch (kind) {
    case SoundKind::wav:
      expected = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
      break;
    case SoundKind::aiff:
      expected = major == SF_FORMAT_AIFF;
      break;
    case SoundKind::flac:
      expected = major == SF_FORMAT_FLAC;
      break;
    default:
      break;
  }
  if (!expected || !plausible(static_cast<unsigned>(info.channels), info.samplerate)) {
    return DecodedSound{problem_damaged(name), nullptr, 0, false};
  }
  const unsigned channels = static_cast<unsigned>(info.channels);
  const unsigned rate = static_cast<unsigned>(info.samplerate);
  // Its length is known before decoding: a sound beyond the bound is not decoded.
  const std::int64_t frames = info.frames == SF_COUNT_MAX ? 0 : info.frames;
  Pcm pcm(channels, rate, max_decoded, frames);
  if (pcm.beyond(frames)) return too_long(pcm, frames, rate);
  // About 16384 samples a turn whatever the layout: 8192 frames of stereo, and at least one frame
  // for a very wide file.
  const size_t chunk = std::max<size_t>(1, 16384 / channels);
  std::vector<float> samples(chunk * channels);
  while (true) {
    // Integer formats come out scaled to the range -1 to 1, which is what Pcm expects.
    const sf_count_t got = sf_readf_float(file, samples.data(), static_cast<sf_count_t>(chunk));
    if (got <= 0) break;
    if (!pcm.add(samples.data(), static_cast<size_t>(got))) break;
  }
  // The loop ends alike at the end of the sound, on an error and at the bound; over() tells the
  // last apart and must be asked before finish(), or a cut sound would pass as whole.
  if (pcm.over()) return too_long(pcm, frames, rate);
  if (pcm.frames() == 0) {
    // A file that opened but gave nothing: a header alone, or a decoder that failed at once.
    return DecodedSound{
        sf_error(file) != SF_ERR_NO_ERROR ? problem_damaged(name) : problem_no_sound(name), nullptr,
        0, false};
  }
  return pcm.finish();
}

// MPEG audio through libmpg123 itself: through libsndfile 1.2.0 it prints its notes
// on a damaged file ("error: cannot seek!") on standard error, which only a handle of
// one's own can quieten.
DecodedSound decode_mpeg(Pieces& pieces, const std::string& name, size_t max_decoded) {
  static std::once_flag once;
  // Decodes may run on several threads at once; call_once lets one of them initialise the library
  // while the others wait.
  std::call_once(once, [] { mpg123_init(); });
  int err = MPG123_OK;
  mpg123_handle* handle = mpg123_new(nullptr, &err);
  if (handle == nullptr) return DecodedSound{problem_damaged(name), nullptr, 0, false};
  struct Deleter {
    mpg123_handle* h;
    ~Deleter() { mpg123_delete(h); }
  } deleter{handle};
  // Set before the file is opened, so that notes about a damaged start are held back too.
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Every rate and both channel layouts, in floating point as the other decoders give.
  mpg123_format_none(handle);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) {
    // Only float output is allowed at each rate, so the library keeps the file's own rate and the
    // buffer below can be read as float.
    mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  }
  auto read = [](void* p, void* into, size_t n) -> mpg123_ssize_t {
    return static_cast<mpg123_ssize_t>(static_cast<Pieces*>(p)->read(into, n));
  };
  auto seek = [](void* p, off_t offset, int whence) -> off_t {
    Pieces& m = *static_cast<Pieces*>(p);
    return m.seek(offset, whence) ? static_cast<off_t>(m.tell()) : -1;
  };
  long rate = 0;
  int channels = 0, encoding = 0;
  // The reader has to be in place before the handle is opened, and the format is fetched before
  // the first read, so that the opening format is not reported by mpg123_read as a change. No
  // cleanup function is given, as Pieces belongs to the caller.
  if (mpg123_replace_reader_handle(handle, read, seek, nullptr) != MPG123_OK ||
      mpg123_open_handle(handle, &pieces) != MPG123_OK ||
      mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK ||
      encoding != MPG123_ENC_FLOAT_32 || !plausible(static_cast<unsigned>(channels), rate)) {
    return DecodedSound{problem_damaged(name), nullptr, 0, false};
  }
  // An estimate until decoded: from the encoder's info frame, or from the file's size.
  const off_t estimate = mpg123_length(handle);
  // Used to reserve memory and to word a refusal. Since it may be wrong, it is not tested with
  // beyond() as the other decoders do; only samples really decoded can hit the bound.
  const std::int64_t frames = estimate > 0 ? static_cast<std::int64_t>(estimate) : 0;
  Pcm pcm(static_cast<unsigned>(channels), static_cast<unsigned>(rate), max_decoded, frames);
  std::vector<float> samples(16384);
  while (true) {
    size_t got = 0;
    const int rc = mpg123_read(handle, samples.data(), samples.size() * sizeof(float), &got);
    // got is in bytes: 65536 bytes of stereo float are 8192 frames.
    const size_t n = got / (sizeof(float) * static_cast<size_t>(channels));
    // Samples are taken before rc is looked at, because the call that reports the end can still
    // deliver some.
    if (n > 0 && !pcm.add(samples.data(), n)) break;
    // A change of format in the middle (a file joined from two) ends the sound there.
    if (rc != MPG123_OK) break;
  }
  if (pcm.over()) return too_long(pcm, frames, static_cast<unsigned>(rate));
  if (pcm.frames() == 0) return DecodedSound{problem_damaged(name), nullptr, 0, false};
  return pcm.finish();
}

// Ogg Vorbis through libvorbisfile: libsndfile 1.2.0 leaves the stream's setup behind
// in memory each time a damaged file fails to open.
DecodedSound decode_vorbis(Pieces& pieces, const std::string& name, size_t max_decoded) {
  ov_callbacks callbacks{};
  callbacks.read_func = [](void* into, size_t size, size_t count, void* p) -> size_t {
    // Follows fread, which counts items and not bytes.
    return size == 0 ? 0 : static_cast<Pieces*>(p)->read(into, size * count) / size;
  };
  callbacks.seek_func = [](void* p, ogg_int64_t offset, int whence) -> int {
    return static_cast<Pieces*>(p)->seek(offset, whence) ? 0 : -1;
  };
  // With no close function ov_clear frees only the library's own state and leaves the source
  // alone.
  callbacks.close_func = nullptr;
  callbacks.tell_func = [](void* p) -> long {
    return static_cast<long>(static_cast<Pieces*>(p)->tell());
  };
  OggVorbis_File file;
  if (ov_open_callbacks(&pieces, &file, nullptr, 0, callbacks) != 0) {
    return DecodedSound{problem_damaged(name), nullptr, 0, false};
  }
  // Declared after a successful open: libvorbisfile clears up by itself when opening fails.
  struct Clearer {
    OggVorbis_File* f;
    ~Clearer() { ov_clear(f); }
  } clearer{&file};
  const vorbis_info* info = ov_info(&file, -1);
  if (info == nullptr || !plausible(static_cast<unsigned>(info->channels), info->rate)) {
    return DecodedSound{problem_damaged(name), nullptr, 0, false};
  }
  const unsigned channels = static_cast<unsigned>(info->channels);
  const unsigned rate = static_cast<unsigned>(info->rate);
  // Covers all the links of a chained stream; a negative result (an error) becomes 0, meaning
  // unknown.
  const ogg_int64_t total = ov_pcm_total(&file, -1);
  const std::int64_t frames = total > 0 ? static_cast<std::int64_t>(total) : 0;
  Pcm pcm(channels, rate, max_decoded, frames);
  if (pcm.beyond(frames)) return too_long(pcm, frames, rate);
  std::vector<float> samples;
  int section = 0;
  while (true) {
    // Set by the library to its own buffers, one array for each channel, valid until the next
    // read; hence the copy into interleaved order below.
    float** planes = nullptr;
    const long got = ov_read_float(&file, &planes, 4096, &section);
    if (got == OV_HOLE) continue;  // a gap in the stream; decoding goes on after it
    // Zero is the end and other negative values are errors; both stop here, and what was decoded
    // before is kept.
    if (got <= 0) break;
    // A chained stream whose next part changes its layout ends the sound there.
    const vorbis_info* now = ov_info(&file, section);
    // Pcm was built for one layout: other channels would be read out of step, and another rate
    // would play at the wrong speed.
    if (now == nullptr || static_cast<unsigned>(now->channels) != channels ||
        static_cast<unsigned>(now->rate) != rate) {
      break;
    }
    samples.resize(static_cast<size_t>(got) * channels);
    for (long i = 0; i < got; ++i) {
      for (unsigned c = 0; c < channels; ++c)
        samples[static_cast<size_t>(i) * channels + c] = planes[c][i];
    }
    if (!pcm.add(samples.data(), static_cast<size_t>(got))) break;
  }
  if (pcm.over()) return too_long(pcm, frames, rate);
  if (pcm.frames() == 0) return DecodedSound{problem_damaged(name), nullptr, 0, false};
  return pcm.finish();
}

// Opus through libopusfile, as SDL_mixer has it: libsndfile 1.2.0 keeps memory behind
// for a damaged Ogg file, as above. Opus decodes at 48 kHz, whatever it was made from.
DecodedSound decode_opus(Pieces& pieces, const std::string& name, size_t max_decoded) {
  OpusFileCallbacks callbacks{};
  callbacks.read = [](void* p, unsigned char* into, int n) -> int {
    return n <= 0 ? 0
                  : static_cast<int>(static_cast<Pieces*>(p)->read(into, static_cast<size_t>(n)));
  };
  callbacks.seek = [](void* p, opus_int64 offset, int whence) -> int {
    return static_cast<Pieces*>(p)->seek(offset, whence) ? 0 : -1;
  };
  callbacks.tell = [](void* p) -> opus_int64 {
    return static_cast<opus_int64>(static_cast<Pieces*>(p)->tell());
  };
  callbacks.close = nullptr;
  int err = 0;
  OggOpusFile* file = op_open_callbacks(&pieces, &callbacks, nullptr, 0, &err);
  if (file == nullptr) return DecodedSound{problem_damaged(name), nullptr, 0, false};
  struct Freer {
    OggOpusFile* f;
    ~Freer() { op_free(f); }
  } freer{file};
  constexpr unsigned kRate = 48000;
  const int channel_count = op_channel_count(file, -1);
  // The rate is fixed, so this tests the channel count. A negative count is raised to 0 first, as
  // the cast would turn it into a large number that passes.
  if (!plausible(static_cast<unsigned>(std::max(channel_count, 0)), kRate)) {
    return DecodedSound{problem_damaged(name), nullptr, 0, false};
  }
  const unsigned channels = static_cast<unsigned>(channel_count);
  const opus_int64 total = op_pcm_total(file, -1);
  const std::int64_t frames = total > 0 ? static_cast<std::int64_t>(total) : 0;
  Pcm pcm(channels, kRate, max_decoded, frames);
  if (pcm.beyond(frames)) return too_long(pcm, frames, kRate);
  std::vector<float> samples(static_cast<size_t>(5760) *
                             channels);  // 120 ms, Opus's longest packet
  while (true) {
    int link = 0;
    // The buffer size is given in floats over all channels, but the result counts samples per
    // channel, that is, frames.
    const int got = op_read_float(file, samples.data(), static_cast<int>(samples.size()), &link);
    if (got == OP_HOLE) continue;  // a gap in the stream; decoding goes on after it
    if (got <= 0) break;
    // A chained stream whose next part has other channels ends the sound there.
    if (op_channel_count(file, link) != channel_count) break;
    if (!pcm.add(samples.data(), static_cast<size_t>(got))) break;
  }
  if (pcm.over()) return too_long(pcm, frames, kRate);
  if (pcm.frames() == 0) return DecodedSound{problem_damaged(name), nullptr, 0, false};
  return pcm.finish();
}

// FLAC in Ogg: libsndfile 1.2.0 refuses it ("unknown error in flac decoder"), so
// libFLAC decodes it, into the same samples.
struct OggFlac {
  Pieces& pieces;
  size_t max_decoded;
  // Empty until the metadata callback has seen a usable stream header; its presence is the sign
  // that decoding may go on.
  std::optional<Pcm> pcm;
  unsigned channels = 0, rate = 0, bits = 0;
  std::int64_t frames = 0;
  std::vector<float> samples{};
};

DecodedSound decode_ogg_flac(Pieces& pieces, const std::string& name, size_t max_decoded) {
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  if (decoder == nullptr) return DecodedSound{problem_damaged(name), nullptr, 0, false};
  struct Deleter {
    FLAC__StreamDecoder* d;
    ~Deleter() { FLAC__stream_decoder_delete(d); }
  } deleter{decoder};
  // Carries the state between the callbacks, which cannot capture and reach it through the client
  // pointer.
  OggFlac run{pieces, max_decoded, std::nullopt};
  auto read = [](const FLAC__StreamDecoder*, FLAC__byte into[], size_t* n,
                 void* r) -> FLAC__StreamDecoderReadStatus {
    *n = static_cast<OggFlac*>(r)->pieces.read(into, *n);
    // libFLAC needs the end told apart from a short read; Pieces gives 0 bytes only once it is
    // used up.
    return *n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                   : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  };
  auto seek = [](const FLAC__StreamDecoder*, FLAC__uint64 to,
                 void* r) -> FLAC__StreamDecoderSeekStatus {
    return static_cast<OggFlac*>(r)->pieces.seek(static_cast<long long>(to))
               ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
               : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  };
  auto tell = [](const FLAC__StreamDecoder*, FLAC__uint64* at,
                 void* r) -> FLAC__StreamDecoderTellStatus {
    *at = static_cast<OggFlac*>(r)->pieces.tell();
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  };
  auto length = [](const FLAC__StreamDecoder*, FLAC__uint64* n,
                   void* r) -> FLAC__StreamDecoderLengthStatus {
    *n = static_cast<OggFlac*>(r)->pieces.size();
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
  };
  auto eof = [](const FLAC__StreamDecoder*, void* r) -> FLAC__bool {
    const Pieces& p = static_cast<OggFlac*>(r)->pieces;
    return p.tell() >= p.size();
  };
  auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                  const FLAC__int32* const buffer[], void* r) -> FLAC__StreamDecoderWriteStatus {
    OggFlac& run = *static_cast<OggFlac*>(r);
    const unsigned channels = frame->header.channels;
    const unsigned bits = frame->header.bits_per_sample;
    // Frames carry their own layout. One that differs from the stream header would make Pcm read
    // past the samples, so decoding stops there and the earlier frames are kept. The bit depth
    // bounds keep the shift below valid.
    if (!run.pcm || channels != run.channels || bits == 0 || bits > 32) {
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const size_t n = frame->header.blocksize;
    run.samples.resize(n * channels);
    // libFLAC gives whole numbers of the source's depth: at 16 bits the scale is 1/32768, so 16384
    // becomes 0.5. The shift is done in 64 bits because a 32-bit depth needs 1 << 31.
    const float scale = 1.0f / static_cast<float>(std::int64_t{1} << (bits - 1));
    for (size_t i = 0; i < n; ++i) {
      for (unsigned c = 0; c < channels; ++c) {
        run.samples[i * channels + c] = static_cast<float>(buffer[c][i]) * scale;
      }
    }
    return run.pcm->add(run.samples.data(), n) ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE
                                               : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  };
  auto metadata = [](const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* r) {
    if (m->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    OggFlac& run = *static_cast<OggFlac*>(r);
    run.channels = m->data.stream_info.channels;
    run.rate = m->data.stream_info.sample_rate;
    // FLAC writes 0 when the length was unknown to the encoder; then beyond() passes and add()
    // finds the bound.
    run.frames = static_cast<std::int64_t>(m->data.stream_info.total_samples);
    if (plausible(run.channels, run.rate)) {
      run.pcm.emplace(run.channels, run.rate, run.max_decoded, run.frames);
    }
  };
  // A damaged frame is skipped, as a player would; what decodes plays.
  auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
  if (FLAC__stream_decoder_init_ogg_stream(decoder, read, seek, tell, length, eof, write, metadata,
                                           error, &run) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
      !FLAC__stream_decoder_process_until_end_of_metadata(decoder) || !run.pcm) {
    return DecodedSound{problem_damaged(name), nullptr, 0, false};
  }
  if (run.pcm->beyond(run.frames)) return too_long(*run.pcm, run.frames, run.rate);
  // The result is not needed: an abort by the write callback shows in over() or in the frames
  // gathered.
  FLAC__stream_decoder_process_until_end_of_stream(decoder);
  if (run.pcm->over()) return too_long(*run.pcm, run.frames, run.rate);
  if (run.pcm->frames() == 0) return DecodedSound{problem_no_sound(name), nullptr, 0, false};
  return run.pcm->finish();
}

}  // namespace

// Below ten seconds it rounds to tenths, above that it cuts down to whole seconds: 9.96 gives "10
// seconds", 59.9 gives "59 seconds" and 920 gives "15 min 20 s".
std::string duration_text(double seconds) {
  char text[48];
  if (seconds < 10) {
    // Tenths, without a ".0": "2.5 seconds", "1 second".
    const long tenths = std::lround(seconds * 10);
    if (tenths == 10) return "1 second";
    if (tenths % 10 == 0) {
      std::snprintf(text, sizeof text, "%ld seconds", tenths / 10);
    } else {
      std::snprintf(text, sizeof text, "%.1f seconds", tenths / 10.0);
    }
  } else if (seconds < 60) {
    std::snprintf(text, sizeof text, "%.0f seconds", std::floor(seconds));
  } else {
    const long whole = static_cast<long>(seconds);
    std::snprintf(text, sizeof text, "%ld min %ld s", whole / 60, whole % 60);
  }
  return text;
}

// The -50 is spelled out in the text, so it has to be changed together with kSilentBelowDbfs.
std::string silent_sound_text(double seconds) {
  return "this file is silent: nothing in its " + duration_text(seconds) +
         " is louder than -50 dBFS, so a bell with it would not be heard; choose a file with "
         "sound in it";
}

DecodedSound decode_sound(const std::string& bytes, size_t max_decoded) {
  if (bytes.empty()) {
    return DecodedSound{"the file is empty: choose an MP3, WAV, OGG, Opus or FLAC file", nullptr, 0,
                        false};
  }
  // A view of the caller's bytes, as are the pieces cut from it. Decoding ends before the return
  // and the WAV in the result is a new string, so nothing refers to bytes afterwards.
  const std::string_view all(bytes);
  const SoundFormat format = identify_sound(all);
  Pieces pieces;
  switch (format.kind) {
    case SoundKind::none:
      return DecodedSound{kNotPlayable, nullptr, 0, false};
    case SoundKind::foreign:
      return DecodedSound{problem_foreign(format.name), nullptr, 0, false};
    case SoundKind::ogg_flac:
      // Starts the reader at the sound itself, so position 0 for the decoder is format.offset in
      // the file.
      pieces.add(all.substr(format.offset));
      return decode_ogg_flac(pieces, format.name, max_decoded);
    case SoundKind::mpeg:
      pieces.add(all.substr(format.offset));
      return decode_mpeg(pieces, format.name, max_decoded);
    case SoundKind::vorbis:
      pieces.add(all.substr(format.offset));
      return decode_vorbis(pieces, format.name, max_decoded);
    case SoundKind::opus:
      pieces.add(all.substr(format.offset));
      return decode_opus(pieces, format.name, max_decoded);
    case SoundKind::wav: {
      const std::optional<WaveLayout> layout = read_wave_layout(all, format.offset);
      if (!layout) return DecodedSound{problem_damaged(format.name), nullptr, 0, false};
      if (!wave_encoding_decodes(layout->encoding)) {
        return DecodedSound{problem_encoding(layout->encoding), nullptr, 0, false};
      }
      // data_at counts from the start of the file. substr shortens a size that runs past the end,
      // as in a recording cut short, but throws if data_at itself lies beyond it.
      const std::string_view data = all.substr(layout->data_at, layout->data_size);
      if (layout->encoding == 0x0050 || layout->encoding == 0x0055) {
        // MPEG in a WAV, as broadcast tools write it: its frames are an MP3 stream.
        const SoundFormat inner = identify_sound(data);
        // The sound is identified afresh, since the encoding in the header is only a claim. The
        // messages keep the outer name, because the operator chose a WAV file.
        if (inner.kind != SoundKind::mpeg) {
          return DecodedSound{
              data.empty() ? problem_no_sound(format.name) : problem_damaged(format.name), nullptr,
              0, false};
        }
        pieces.add(data.substr(inner.offset));
        return decode_mpeg(pieces, format.name, max_decoded);
      }
      // Only the format and the sound: libsndfile 1.2.0 loses its way in files that
      // hold an empty "fact" chunk or other chunks it misreads.
      const std::string header = plain_wave_header(*layout);
      pieces.add(header);
      pieces.add(data);
      return decode_with_sndfile(pieces, SoundKind::wav, format.name, max_decoded);
    }
    default:
      // AIFF and plain FLAC come here; decode_with_sndfile answers a kind it has no case for with
      // the damaged text.
      pieces.add(all.substr(format.offset));
      return decode_with_sndfile(pieces, format.kind, format.name, max_decoded);
  }
}

}  // namespace audio
