/*
 * Turns a bell's time text into microseconds since midnight by splitting at the first colon and
 * checking each side.
 */
#include "schedule/time_text.hpp"

namespace schedule {
namespace {

// One or two ASCII digits, as a number.
std::optional<int> small_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 2) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<std::int64_t> parse_time_text(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto hour = small_number(text.substr(0, colon));
  // A second colon stays in this part and fails the digit check, so "7:05:00" is refused, while
  // "7:5" gives 25,500,000,000.
  auto minute = small_number(text.substr(colon + 1));
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  return (*hour * 60LL + *minute) * 60LL * 1000000LL;
}

}  // namespace schedule
