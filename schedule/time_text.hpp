#pragma once
// The HH:MM time text of a bell: one or two digits of hour 0-23, a colon, one
// or two digits of minute 0-59, nothing else.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace schedule {

// Microseconds since midnight at second zero of that minute, or nothing when
// the text does not follow the grammar.
std::optional<std::int64_t> parse_time_text(std::string_view text);

// A time as an office types it into the editor, as the stored text "HH:MM"
// (zero-padded, 24-hour), or nothing when it cannot be read as one time for
// certain. Taken besides the grammar above: white space around it (Unicode's
// spaces too, as pasted text brings them), full-width digits and colon, "." or
// "h" between hours and two-digit minutes ("08.30", "8h30"), and a 12-hour
// time with am or pm in either case, with or without dots and a space before
// ("1:05 pm", "12:30am", "8:30 p.m.", "9 AM"). Refused: "12am" and "12pm"
// without minutes, one minute digit after "." or "h" ("8.3"), seconds, and
// anything else outside the grammar.
std::optional<std::string> time_text_from_typed(std::string_view typed);

}  // namespace schedule
