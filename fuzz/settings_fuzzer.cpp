// Arbitrary bytes read as a settings file. Whatever they are, reading never
// crashes and a refusal is one printable line; what reads is written, and the
// written form reads back and writes again byte for byte. The run state set in
// what reads changes that member alone: read back, the rest is as it was.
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
      loaded.school_name.value_or(schedule::kDefaultSchoolName), loaded.others);
}

// The text with its "ringing" member set reads as the text did, that member aside.
void check_ringing_set(const std::string& text, const schedule::LoadedSettings& loaded) {
  std::string set;
  try {
    set = schedule::with_member(text, schedule::kRingingMember, true);
  } catch (const std::exception& e) {
    fail("setting the run state failed", std::string(e.what()) + "\n" + text);
  }
  schedule::LoadedSettings read;
  try {
    read = schedule::parse_settings(set);
  } catch (const std::exception& e) {
    fail(e.what(), set);
  }
  schedule::Json want = loaded.others;
  want[schedule::kRingingMember] = true;
  if (read.others != want) fail("the other members changed", text + "\n----\n" + set);
  // The schedule and the name, written without the other members, are as they were.
  auto core = [](schedule::LoadedSettings settings) {
    settings.others = schedule::Json::object();
    return write(settings);
  };
  if (read.bells.has_value() != loaded.bells.has_value() ||
      read.school_name != loaded.school_name || core(read) != core(loaded)) {
    fail("the schedule or the school name changed", text + "\n----\n" + set);
  }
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
  check_ringing_set(text, loaded);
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
