#include "audio/wave_layout.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace audio {

namespace {

unsigned le16(std::string_view b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t le32(std::string_view b, size_t at) {
  return le16(b, at) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}
std::uint64_t le64(std::string_view b, size_t at) {
  return le32(b, at) | static_cast<std::uint64_t>(le32(b, at + 4)) << 32;
}

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A chunk's name is four printable characters; what is not one is not a chunk.
bool chunk_at(std::string_view b, size_t at) {
  if (b.size() < at + 8) return false;
  for (size_t i = at; i < at + 4; ++i) {
    const unsigned char c = static_cast<unsigned char>(b[i]);
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// A chunk that also fits in the file: what tells a chunk from sound bytes that spell a name.
bool whole_chunk_at(std::string_view b, size_t at) {
  return chunk_at(b, at) && le32(b, at + 4) <= b.size() - at - 8;
}

constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

}  // namespace

std::optional<WaveLayout> read_wave_layout(std::string_view b, size_t at) {
  if (b.size() < at + 12) return std::nullopt;
  const bool wide = b.substr(at, 4) == "RF64" || b.substr(at, 4) == "BW64";
  WaveLayout layout;
  bool have_format = false, have_data = false;
  std::uint64_t wide_data_size = 0;
  size_t pos = at + 12;
  while (chunk_at(b, pos) && !(have_format && have_data)) {
    const std::string_view id = b.substr(pos, 4);
    const std::uint32_t size = le32(b, pos + 4);
    const size_t body = pos + 8;
    const size_t left = b.size() - body;
    std::uint64_t length = size;
    if (id == "ds64" && size >= 16 && left >= 16) {
      wide_data_size = le64(b, body + 8);
    } else if (id == "fmt " && !have_format && size >= 16 && left >= 16) {
      layout.format = std::string(b.substr(body, std::min<size_t>(size, left)));
      layout.encoding = le16(layout.format, 0);
      if (layout.encoding == 0xFFFE && layout.format.size() >= 26) {
        layout.encoding = le16(layout.format, 24);  // the sub-format's first two bytes
      }
      have_format = true;
    } else if (id == "fact" && size >= 4 && left >= 4) {
      layout.fact = std::string(b.substr(body, 4));
    } else if (id == "data" && !have_data) {
      if (wide && size == kUnknownSize) length = wide_data_size;
      const bool unknown = length == 0 || (!wide && size == kUnknownSize);
      // An empty data chunk is followed at once by the next chunk; a size a recorder
      // never wrote is followed by the sound. A sound cut short ends with the file.
      if ((unknown && !(length == 0 && whole_chunk_at(b, body))) || length > left) length = left;
      layout.data_at = body;
      layout.data_size = static_cast<size_t>(length);
      have_data = true;
    }
    if (length > left) break;
    size_t next = body + static_cast<size_t>(length) + (length & 1);
    // A writer that left out the pad byte after an odd chunk: where the pad should be,
    // the next chunk's name begins (a pad byte is 0, and no name holds one), and no
    // whole chunk begins after it.
    if ((length & 1) != 0 && next - 1 < b.size() && b[next - 1] != '\0' && chunk_at(b, next - 1) &&
        !whole_chunk_at(b, next)) {
      --next;
    }
    pos = next;
  }
  if (!have_format || !have_data) return std::nullopt;
  return layout;
}

std::string plain_wave_header(const WaveLayout& layout) {
  const size_t format_size = layout.format.size() + (layout.format.size() & 1);
  std::string out = "RIFF";
  put32(out, static_cast<std::uint32_t>(4 + 8 + format_size + (layout.fact.empty() ? 0 : 12) + 8 +
                                        layout.data_size));
  out += "WAVEfmt ";
  put32(out, static_cast<std::uint32_t>(layout.format.size()));
  out += layout.format;
  if (layout.format.size() & 1) out += '\0';
  if (!layout.fact.empty()) {
    out += "fact";
    put32(out, 4);
    out += layout.fact;
  }
  out += "data";
  put32(out, static_cast<std::uint32_t>(layout.data_size));
  return out;
}

std::string wave_encoding_name(unsigned encoding) {
  struct Known {
    unsigned tag;
    const char* name;
  };
  static const Known known[] = {
      {0x0001, "PCM"},
      {0x0002, "MS ADPCM"},
      {0x0003, "floating point"},
      {0x0006, "A-law"},
      {0x0007, "u-law"},
      {0x0010, "OKI ADPCM"},
      {0x0011, "IMA ADPCM"},
      {0x0014, "G.723 ADPCM"},
      {0x0020, "Yamaha ADPCM"},
      {0x0022, "TrueSpeech"},
      {0x0031, "GSM 6.10"},
      {0x0040, "G.721 ADPCM"},
      {0x0045, "G.726 ADPCM"},
      {0x0050, "MPEG"},
      {0x0055, "MP3"},
      {0x0092, "Dolby AC-3"},
      {0x00FF, "AAC"},
      {0x0160, "WMA"},
      {0x0161, "WMA"},
      {0x0162, "WMA Pro"},
      {0x0163, "WMA Lossless"},
      {0x0200, "Creative ADPCM"},
      {0x1610, "AAC"},
      {0x2000, "AC-3"},
      {0x2001, "DTS"},
      {0xA106, "AAC"},
  };
  for (const Known& k : known) {
    if (k.tag == encoding) return k.name;
  }
  char text[48];
  std::snprintf(text, sizeof text, "an encoding numbered 0x%04X", encoding);
  return text;
}

}  // namespace audio
