#pragma once
// The HH:MM time text of a bell: one or two digits of hour 0-23, a colon, one
// or two digits of minute 0-59, nothing else.
#include <cstdint>
#include <optional>
#include <string_view>

namespace schedule {

// Microseconds since midnight at second zero of that minute, or nothing when
// the text does not follow the grammar.
std::optional<std::int64_t> parse_time_text(std::string_view text);

}  // namespace schedule
