// The checks of the times typed into the settings window's rows, and the warning they make.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/bell_checks.hpp"
#include "toolkit/text.hpp"
#include "ui/sound_folders.hpp"

namespace {

using editor::bell_problems;
using editor::bell_problems_text;
using editor::BellProblems;
using editor::TypedBell;

// Counts code points, not bytes, by skipping the UTF-8 continuation bytes (10xxxxxx): the ellipsis
// E2 80 A6 is three bytes and counts once. The length limits below are compared with this count,
// because size() would overstate any text that holds an ellipsis.
size_t chars(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// The start is read before the end, so two empty fields report only the start. Times are compared
// as minutes of the day once both are read, and only a strictly earlier end is refused: 12:30 am
// is 00:30, so an end of 12:29 passes while 12:29 am, 00:29, does not.
TEST(TimeProblem, NamesTheFirstFieldThatCannotBeReadElseAnEndBeforeItsStart) {
  struct Case {
    const char *start, *end, *problem;
  } cases[] = {
      {"08:28", "07:29", "End time '07:29' is before start time '08:28'."},
      {"8.28 am", "7:29", "End time '07:29' is before start time '08:28'."},  // as stored
      {"23:59", "0:00", "End time '00:00' is before start time '23:59'."},   // across midnight
      {"12:30 am", "12:29 am", "End time '00:29' is before start time '00:30'."},
      {"12:30 am", "12:29", ""},
      {"08:28", "08:28", ""},  // a bell of one minute
      {"08:28", "8h29", ""},
      {"abc", "07:29", "Start time 'abc' is not a valid time."},
      {"08:28", "", "End time is empty."},
      {"", "", "Start time is empty."},
      {"25:00", "07:00", "Start time '25:00' is not a valid time."},
  };
  // An empty problem means that the pair of times is accepted.
  for (const Case& c : cases) {
    EXPECT_EQ(editor::time_problem(c.start, c.end), c.problem) << c.start << " / " << c.end;
  }
  // A long typed text is quoted elided, so that a list of them fits one box.
  const std::string long_text(500, '9');
  // The end time here is valid, so the sentence can only be about the start. The bound of 80
  // covers the whole sentence, not just the quoted part, and the bytes searched for are the UTF-8
  // ellipsis.
  const std::string problem = editor::time_problem(long_text, "07:00");
  EXPECT_LT(chars(problem), 80u) << problem;
  EXPECT_NE(problem.find("\xE2\x80\xA6"), std::string::npos) << problem;
}

TEST(BellProblems, EachRowsOwnProblemNamedThenEveryMinuteTwoBellsStartIn) {
  // Rows 2, 4 and 6 write 07:30 in three ways, so the clash has to be found on the parsed minute
  // and not on the typed text. Row 3 has no name and is therefore shown by its number alone.
  const std::vector<TypedBell> bells = {
      {1, "Alert", "07:27", "07:29"},
      {2, "Worship", "7.30", "07:43"},
      {3, "", "8.3", "08:30"},                // refused: one minute digit
      {4, "Period 1", "07:30 am", "08:25"},   // the same minute as row 2, written otherwise
      {5, "Late", "08:28", "07:29"},          // ends before it starts
      {6, "Also 07:30", "7:30", "07:35"},     // a third in row 2's minute
      {7, "Lunch", "12:00", "12:30"},
      {8, "Lunch too", "12:00", "12:05"},
      {9, "Noon", "12:00 pm", "12:05", false},  // held, not checked: still in the clash
  };
  // With true, each row's own problem starts with its number and name. Those lines come first in
  // row order, and the clashes follow, one line for each shared minute however many bells are in
  // it.
  const BellProblems named = bell_problems(bells, true);
  EXPECT_EQ(named.lines,
            (std::vector<std::string>{
                "Bell #3: Start time '8.3' is not a valid time.",
                "Bell #5 (Late): End time '07:29' is before start time '08:28'.",
                "Bell #2 (Worship), Bell #4 (Period 1) and Bell #6 (Also 07:30) all start at 07:30.",
                "Bell #7 (Lunch), Bell #8 (Lunch too) and Bell #9 (Noon) all start at 12:00.",
            }));
  EXPECT_TRUE(named.unreadable);
  EXPECT_TRUE(named.reversed);
  EXPECT_TRUE(named.same_minute);
  // At a row's Save its own problems are not prefixed; a clash names both bells.
  const std::vector<TypedBell> one_row = {
      {1, "Alert", "07:27", "07:29", false},
      {2, "Worship", "07:30", "07:43", false},
      {3, "Renamed", "7:30", "07:20"},
  };
  // Only row 3 is checked, yet its clash with the unchecked row 2 is reported: one checked bell in
  // a minute is enough. Its reversed times do not keep it out of the clash, so the row yields two
  // lines.
  const BellProblems unnamed = bell_problems(one_row, false);
  EXPECT_EQ(unnamed.lines, (std::vector<std::string>{
                               "End time '07:20' is before start time '07:30'.",
                               "Bell #2 (Worship) and Bell #3 (Renamed) both start at 07:30.",
                           }));
  EXPECT_FALSE(unnamed.unreadable);
}

TEST(BellProblems, BellsNotCheckedAreNeverFaultedAmongThemselves) {
  // A file that already holds two bells in one minute loads; a row's Save elsewhere is taken.
  const std::vector<TypedBell> bells = {
      {1, "A", "09:00", "09:10", false},
      {2, "B", "09:00", "08:00", false},
      {3, "C", "not a time", "x", false},
      {4, "Saved", "10:00", "10:05"},
  };
  // A and B share 09:00, B ends before it starts and C cannot be read, but none of them is
  // checked. The one checked row is alone at 10:00, so nothing is reported.
  EXPECT_TRUE(bell_problems(bells, false).empty());
  // A start that cannot be read is in no minute.
  EXPECT_TRUE(bell_problems({{1, "A", "x", "09:10", false}, {2, "B", "x", "09:10"}}, true)
                  .lines.size() == 1);
}

TEST(BellProblems, AMinuteOfManyBellsNamesFiveAndCountsTheRest) {
  std::vector<TypedBell> bells;
  // Every end is later than its start, so the clash is the only line: five bells named, and 8 - 5
  // = 3 counted.
  for (int i = 1; i <= 8; ++i) bells.push_back({i, "B" + std::to_string(i), "09:00", "09:05"});
  EXPECT_EQ(bell_problems(bells, true).lines,
            std::vector<std::string>{"Bell #1 (B1), Bell #2 (B2), Bell #3 (B3), Bell #4 (B4), "
                                     "Bell #5 (B5) and 3 other bells all start at 09:00."});
}

TEST(BellProblemsText, ListsTheFirstTwentyThenHowManyMoreThenTheAdviceOfEachKind) {
  struct Case {
    const char* what;
    int unreadable, reversed;
    bool same_minute;
    std::vector<std::string> advice;
  } cases[] = {
      {"three unreadable", 3, 0, false, {editor::kTimeForm}},
      {"one reversed", 0, 1, false, {editor::kOrderAdvice}},
      {"25 unreadable", 25, 0, false, {editor::kTimeForm}},
      {"of each kind", 2, 2, true, {editor::kTimeForm, editor::kOrderAdvice, editor::kMinuteAdvice}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TypedBell> bells;
    int n = 0;
    // n runs on through both loops, so the bell numbers stay consecutive across the kinds of
    // problem.
    for (int i = 0; i < c.unreadable; ++i, ++n) {
      bells.push_back({n + 1, "Row " + std::to_string(n + 1), "x" + std::to_string(i), "09:00"});
    }
    // The starts are 10:30, 11:30 and so on, each in a minute of its own, so these rows add no
    // clash. The pattern gives valid times only while i is a single digit.
    for (int i = 0; i < c.reversed; ++i, ++n) {
      bells.push_back({n + 1, "Row " + std::to_string(n + 1), "1" + std::to_string(i) + ":30", "00:00"});
    }
    if (c.same_minute) {
      bells.push_back({n + 1, "Twin", "23:00", "23:01"});
      bells.push_back({n + 2, "Twin too", "23:00", "23:02"});
    }
    const BellProblems problems = bell_problems(bells, true);
    const std::string text = bell_problems_text(problems, "Nothing has been saved.");
    std::vector<std::string> lines;
    // Splits the text at its newlines. The last piece has no newline after it, which is what ends
    // the loop.
    for (size_t at = 0;;) {
      const size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    // As many of the problems as the box shows whole, at most 20, then how many more.
    const size_t total = problems.lines.size();
    // The number of lines that fit depends on their length, so it is measured here: leading lines
    // are counted while they equal the problems in order, which stops at the "and N more" line or
    // at the advice.
    size_t listed = 0;
    while (listed < lines.size() && listed < total && lines[listed] == problems.lines[listed]) ++listed;
    EXPECT_LE(listed, editor::kProblemsListed);
    EXPECT_GE(listed, total < 8 ? total : 8) << "as many as fit are listed";
    size_t at = listed;
    if (listed < total) {
      ASSERT_LT(at, lines.size());
      EXPECT_EQ(lines[at++], "and " + std::to_string(total - listed) + " more");
    }
    // Stops the test on a wrong count, since the lines are indexed without a bounds check below.
    // For "of each kind" that is 2 + 2 + 1 problems, 3 pieces of advice and the closing sentence,
    // 9 lines.
    ASSERT_EQ(lines.size(), at + c.advice.size() + 1) << text;
    for (const std::string& advice : c.advice) EXPECT_EQ(lines[at++], advice);
    EXPECT_EQ(lines[at++], "Nothing has been saved.");
    EXPECT_EQ(at, lines.size());
    EXPECT_LE(chars(text), tk::kMessageChars) << "the box shows it whole";
  }
}

TEST(BellProblemsText, LongNamesListFewerLinesAndTheCountAndAdviceStayWhole) {
  std::vector<TypedBell> bells;
  // The names alone come to 2000 characters, so it is the size of the box that shortens this list.
  for (int i = 1; i <= 20; ++i) bells.push_back({i, std::string(100, 'N'), "bad", "09:00"});
  const BellProblems problems = bell_problems(bells, true);
  const std::string text = bell_problems_text(problems, "Nothing has been saved.");
  EXPECT_LE(chars(text), tk::kMessageChars);
  const std::string tail = std::string("\n") + editor::kTimeForm + "\nNothing has been saved.";
  // Guards the unsigned subtraction below, which would wrap if the text were shorter than the
  // tail.
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  const size_t more = text.find("\nand ");
  ASSERT_NE(more, std::string::npos) << text;
  // k listed lines have k - 1 newlines between them, and the newline at "more" itself is not
  // counted, hence the one added.
  const size_t listed = static_cast<size_t>(std::count(text.begin(), text.begin() + more, '\n')) + 1;
  // The search starts one past "more" to skip the newline found there. With 6 lines listed the
  // slice would be "\nand 14 more".
  EXPECT_EQ(text.substr(more, text.find('\n', more + 1) - more),
            "\nand " + std::to_string(20 - listed) + " more");
  EXPECT_GE(listed, 5u) << "names are elided to leave room for several rows";
}

TEST(ShownSoundPath, TheNameInTheStartFolderElseThePathAsStored) {
  const std::filesystem::path start = "/home/office/tolvane";
  struct Case {
    const char *stored, *shown;
  } cases[] = {
      {"alert.mp3", "alert.mp3"},                          // found as the default sounds are
      {"sounds\\win\\odd.mp3", "odd.mp3"},                 // a name written elsewhere
      {"/home/office/tolvane/chime.mp3", "chime.mp3"},
      {"/home/office/tolvane/./chime.mp3", "chime.mp3"},
      {"./chime.mp3", "chime.mp3"},
      {"/home/office/tolvane/sub/chime.mp3", "/home/office/tolvane/sub/chime.mp3"},
      {"sub/chime.mp3", "sub/chime.mp3"},
      {"../chime.mp3", "../chime.mp3"},
      {"/media/office/STICK/Glocke.mp3", "/media/office/STICK/Glocke.mp3"},
      {"/home/office/tolvane2/chime.mp3", "/home/office/tolvane2/chime.mp3"},
      {"", ""},
  };
  // A path is shortened only if its folder is the start folder itself: "sub" below it and
  // "tolvane2", which merely begins with the same letters, keep the stored text.
  for (const Case& c : cases) EXPECT_EQ(ui::shown_sound_path(c.stored, start), c.shown) << c.stored;
  // Where the start folder is not known, only a name alone is shortened.
  EXPECT_EQ(ui::shown_sound_path("/home/office/tolvane/chime.mp3", {}), "/home/office/tolvane/chime.mp3");
  EXPECT_EQ(ui::shown_sound_path("chime.mp3", {}), "chime.mp3");
}

}  // namespace
