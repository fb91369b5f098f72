// Arbitrary bytes read as a settings file. Whatever they are, reading never
// crashes and a refusal is one printable line; what reads is written, and the
// written form reads back and writes again byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/utf8_text.hpp"
#include "schedule/settings_file.hpp"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

std::string write(const schedule::LoadedSettings& loaded) {
  return schedule::serialize_settings(
      loaded.bells ? *loaded.bells : schedule::default_schedule(),
      loaded.school_name.value_or(schedule::kDefaultSchoolName));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  schedule::LoadedSettings loaded;
  try {
    loaded = schedule::parse_settings(text);
  } catch (const std::exception& e) {
    std::string line = platform::printable_utf8(e.what());
    for (unsigned char c : line) {
      if (c < 0x20) fail("a control character in the error line", line);
    }
    return 0;
  }
  const std::string first = write(loaded);
  for (unsigned char c : first) {
    if (c >= 0x80) fail("the written form is not pure ASCII", first);
  }
  schedule::LoadedSettings again;
  try {
    again = schedule::parse_settings(first);
  } catch (const std::exception& e) {
    fail(e.what(), first);
  }
  if (!again.bells || !again.school_name) fail("a member went missing", first);
  const std::string second = write(again);
  if (second != first) fail("writing is not stable", first + "\n----\n" + second);
  return 0;
}
