#pragma once
// Text that is safe to print as one line of UTF-8, whatever bytes it came from.
#include <string>
#include <string_view>

namespace platform {

// The bytes with every one that is not part of a well-formed UTF-8 character
// (stray continuation bytes, overlong forms, surrogates, past U+10FFFF,
// truncated sequences), and every control character, replaced by U+FFFD.
std::string printable_utf8(std::string_view bytes);

}  // namespace platform
