#pragma once
// Where a WAV file's format and sound are, found by walking its chunks as the RIFF
// rules say (each chunk padded to an even length), and as recorders and editors
// really write them: RF64 and BW64 with their 64-bit sizes, a data size left at 0
// or at all ones by a recorder that never finished the file, a sound cut short, a
// pad byte left out, the data before the format. The decoder is then handed a
// plain RIFF file of just those two chunks, whatever else the file held.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace audio {

struct WaveLayout {
  std::string format;     // the "fmt " chunk's body, as it is
  unsigned encoding = 0;  // its format tag, taken from the sub-format of an extensible one
  std::string fact;       // a "fact" chunk's first 4 bytes, when it has them
  size_t data_at = 0;     // the sound's bytes in the file
  size_t data_size = 0;
};

// The layout of the RIFF/RF64/BW64 WAVE file at the offset; unset without a
// format chunk or a data chunk.
std::optional<WaveLayout> read_wave_layout(std::string_view bytes, size_t at = 0);

// The RIFF header and chunks that come before the sound in a plain file of that layout.
std::string plain_wave_header(const WaveLayout& layout);

// The encoding a format tag names, as a sound editor's menu names it ("MS ADPCM").
std::string wave_encoding_name(unsigned encoding);

}  // namespace audio
