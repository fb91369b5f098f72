// Arbitrary bytes read as a sound file, as a bell's play and a chosen file's check
// read one. Whatever they are, nothing reads outside them; the format found starts
// inside them, and a WAV layout's sound lies inside them; the decoder either says
// why not, in a line of text, or gives a plain PCM WAV whose header matches it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/sound_decoder.hpp"
#include "audio/sound_format.hpp"
#include "audio/wave_layout.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

std::uint32_t le(const std::string& b, size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const audio::SoundFormat format = audio::identify_sound(bytes);
  if (format.offset > bytes.size()) fail("the format starts beyond the file");
  if (format.kind == audio::SoundKind::wav) {
    if (const auto layout = audio::read_wave_layout(bytes, format.offset)) {
      if (layout->data_at > bytes.size() || layout->data_size > bytes.size() - layout->data_at) {
        fail("the sound lies beyond the file");
      }
      const std::string header = audio::plain_wave_header(*layout);
      if (le(header, 4, 4) != header.size() - 8 + layout->data_size) fail("RIFF size wrong");
    }
  }
  // A small bound, so that no input decodes for long.
  const audio::DecodedSound sound = audio::decode_sound(bytes, 1 << 20);
  if (sound.problem.empty() == !sound.wav) fail("neither a sound nor a reason, or both");
  if (sound.problem.find('\n') != std::string::npos) fail("a reason of more than one line");
  if (sound.wav) {
    const std::string& w = *sound.wav;
    if (w.size() < 44 || w.compare(0, 4, "RIFF") != 0 || w.compare(8, 8, "WAVEfmt ") != 0 ||
        w.compare(36, 4, "data") != 0) {
      fail("not a plain WAV");
    }
    const unsigned channels = le(w, 22, 2);
    if (le(w, 4, 4) != w.size() - 8 || le(w, 40, 4) != w.size() - 44) fail("sizes wrong");
    if (channels < 1 || channels > 8 || le(w, 34, 2) != 16)
      fail("not 16-bit PCM of 1 to 8 channels");
    if ((w.size() - 44) % (channels * 2) != 0 || w.size() == 44) fail("no whole frames");
    if (w.size() - 44 > (1u << 20)) fail("beyond the bound");
  }
  return 0;
}
