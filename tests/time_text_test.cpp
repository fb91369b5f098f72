// Times as an office types them, read as the stored HH:MM or refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "schedule/time_text.hpp"

namespace {

struct Case {
  const char* typed;
  const char* stored;  // nullptr: refused
};

void expect_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const std::optional<std::string> stored = schedule::time_text_from_typed(c.typed);
    if (c.stored == nullptr) {
      EXPECT_FALSE(stored.has_value()) << "'" << c.typed << "' taken as " << stored.value_or("");
    } else {
      EXPECT_EQ(stored, std::optional<std::string>(c.stored)) << "'" << c.typed << "'";
    }
  }
}

TEST(TypedTime, TheGrammarIsStoredZeroPadded) {
  expect_cases({
      {"07:27", "07:27"}, {"7:27", "07:27"}, {"7:5", "07:05"},   {"0:00", "00:00"},
      {"00:0", "00:00"},  {"23:59", "23:59"}, {"19:09", "19:09"}, {"24:00", nullptr},
      {"07:60", nullptr}, {"007:50", nullptr}, {"07:050", nullptr}, {"", nullptr},
      {":", nullptr},     {":30", nullptr},    {"7:", nullptr},     {"7", nullptr},
      {"0730", nullptr},  {"-1:30", nullptr},  {"+7:30", nullptr},  {"ab:cd", nullptr},
  });
}

TEST(TypedTime, WhiteSpaceAroundIsDroppedAndInsideRefused) {
  expect_cases({
      {" 9:00", "09:00"},
      {"09:00 ", "09:00"},
      {"\t 08:30\r\n", "08:30"},
      {"\xC2\xA0" "08:30\xC2\xA0", "08:30"},      // no-break spaces from a web page
      {"\xE2\x80\x8B" "08:30", "08:30"},          // a zero-width space, invisible
      {"\xEF\xBB\xBF" "08:30", "08:30"},          // a byte-order mark from a text file
      {"\xE3\x80\x80" "08:30\xE3\x80\x80", "08:30"},  // ideographic spaces
      {"08 :30", nullptr},
      {"08: 30", nullptr},
      {"0 8:30", nullptr},
      {"   ", nullptr},
  });
}

TEST(TypedTime, DotOrHBetweenHoursAndTwoDigitMinutes) {
  expect_cases({
      {"08.30", "08:30"}, {"8.30", "08:30"}, {"08h30", "08:30"}, {"8h30", "08:30"},
      {"08H30", "08:30"}, {"13.05", "13:05"}, {"0.30", "00:30"}, {"23h59", "23:59"},
      // One minute digit after "." or "h" is read both as 8:30 and as 8:03.
      {"8.3", nullptr},   {"8h3", nullptr},   {"8h", nullptr},   {"8.", nullptr},
      {"24.00", nullptr}, {"08.60", nullptr}, {"08.300", nullptr}, {"08,30", nullptr},
      {"08.30.00", nullptr}, {"08:30:00", nullptr}, {"8h30m", nullptr},
  });
}

TEST(TypedTime, TwelveHourTimesWithAmOrPm) {
  expect_cases({
      {"1:05 pm", "13:05"},   {"1:05pm", "13:05"},    {"1:05 PM", "13:05"},
      {"1:05 Pm", "13:05"},   {"12:30am", "00:30"},   {"12:30 AM", "00:30"},
      {"12:00 pm", "12:00"},  {"12:00 am", "00:00"},  {"12:59 pm", "12:59"},
      {"11:59 pm", "23:59"},  {"8:30 a.m.", "08:30"}, {"8:30 p.m.", "20:30"},
      {"8:30 P.M.", "20:30"}, {"8:30 p.m", "20:30"},  {"8:30pm.", "20:30"},
      {"08.30 pm", "20:30"},  {"8h30 am", "08:30"},   {"9am", "09:00"},
      {"9 AM", "09:00"},      {"1 pm", "13:00"},      {"11pm", "23:00"},
      {"1:05\xE2\x80\xAFPM", "13:05"},  // the narrow no-break space phones put before PM
      // "12am" and "12pm" alone are read as noon by some and midnight by others.
      {"12am", nullptr},      {"12 pm", nullptr},     {"12 a.m.", nullptr},
      {"0:30 am", nullptr},   {"13:00 pm", nullptr},  {"00:00 am", nullptr},
      {"1:05 p", nullptr},    {"1:05 m", nullptr},    {"1:05 pmx", nullptr},
      {"1:05 p. m.", nullptr}, {"1:05 pm pm", nullptr}, {"pm 1:05", nullptr},
      {"1:60 pm", nullptr},   {"noon", nullptr},
  });
}

TEST(TypedTime, FullWidthFormsAreTheirAsciiCharacters) {
  expect_cases({
      {"\xEF\xBC\x90\xEF\xBC\x98\xEF\xBC\x9A\xEF\xBC\x93\xEF\xBC\x90", "08:30"},  // ０８：３０
      {"\xEF\xBC\x98\xEF\xBC\x8E\xEF\xBC\x93\xEF\xBC\x90", "08:30"},              // ８．３０
      {"\xEF\xBC\x91:\xEF\xBC\x90\xEF\xBC\x95 \xEF\xBD\x90\xEF\xBD\x8D", "13:05"},  // １:０５ ｐｍ
      // Digits of other scripts are not read as these.
      {"\xD9\xA0\xD9\xA7:\xD9\xA3\xD9\xA0", nullptr},  // Arabic-Indic ٠٧:٣٠
      {"\xE0\xA5\xA6\xE0\xA5\xAD:30", nullptr},         // Devanagari ०७:30
  });
}

TEST(TypedTime, TextThatIsNotUtf8OrHoldsOtherCharactersIsRefused) {
  expect_cases({
      {"08:30\xFF", nullptr},
      {"\xC0\xB0" "8:30", nullptr},         // an overlong '0'
      {"\xED\xA0\xBD" "08:30", nullptr},    // half of a surrogate pair
      {"08:30\xC3", nullptr},               // cut in the middle of a character
      {"08\xE2\x88\xB6" "30", nullptr},     // the ratio sign, not a colon
      {"{[$x]}", nullptr},
  });
  // A NUL inside the text.
  EXPECT_FALSE(schedule::time_text_from_typed(std::string("08:30\0", 6)).has_value());
}

}  // namespace
