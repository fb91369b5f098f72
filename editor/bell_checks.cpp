#include "editor/bell_checks.hpp"

#include <map>
#include <optional>

#include "schedule/time_text.hpp"
#include "toolkit/text.hpp"

namespace editor {

namespace {

// How much of a name or a typed time a problem's line quotes: enough to know it by,
// short enough for a list of them to fit one box.
constexpr size_t kNameChars = 40;
constexpr size_t kTypedChars = 20;
// A same-minute line names at most this many bells, then counts the others.
constexpr size_t kMinuteNamed = 5;

size_t chars(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

std::string field_problem(const char* field, const std::string& text) {
  if (schedule::time_text_from_typed(text)) return {};
  if (text.empty()) return std::string(field) + " is empty.";
  return std::string(field) + " '" + tk::elide(text, kTypedChars) + "' is not a valid time.";
}

// "A and B", "A, B and C".
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace

std::string bell_label(int number, const std::string& name) {
  std::string label = "Bell #" + std::to_string(number);
  if (!name.empty()) label += " (" + tk::elide(name, kNameChars) + ")";
  return label;
}

std::string time_problem(const std::string& start_time, const std::string& end_time) {
  if (std::string problem = field_problem("Start time", start_time); !problem.empty()) return problem;
  if (std::string problem = field_problem("End time", end_time); !problem.empty()) return problem;
  // Both read as zero-padded HH:MM, which sort as their times do.
  const std::string start = stored_time(start_time), end = stored_time(end_time);
  if (end < start) return "End time '" + end + "' is before start time '" + start + "'.";
  return {};
}

std::string stored_time(const std::string& typed) {
  return schedule::time_text_from_typed(typed).value_or(typed);
}

BellProblems bell_problems(const std::vector<TypedBell>& bells, bool named) {
  BellProblems problems;
  for (const TypedBell& bell : bells) {
    if (!bell.checked) continue;
    const std::string problem = time_problem(bell.start, bell.end);
    if (problem.empty()) continue;
    const bool unreadable = !schedule::time_text_from_typed(bell.start) ||
                            !schedule::time_text_from_typed(bell.end);
    (unreadable ? problems.unreadable : problems.reversed) = true;
    problems.lines.push_back(named ? bell_label(bell.number, bell.name) + ": " + problem : problem);
  }
  // The bells of each start minute, in row order; the minutes in the order of their first bell.
  std::map<std::string, std::vector<size_t>> by_minute;
  std::vector<std::string> minutes;
  for (size_t i = 0; i < bells.size(); ++i) {
    const std::optional<std::string> start = schedule::time_text_from_typed(bells[i].start);
    if (!start) continue;
    std::vector<size_t>& same = by_minute[*start];
    if (same.empty()) minutes.push_back(*start);
    same.push_back(i);
  }
  for (const std::string& minute : minutes) {
    const std::vector<size_t>& same = by_minute[minute];
    if (same.size() < 2) continue;
    bool checked = false;
    for (size_t i : same) checked = checked || bells[i].checked;
    if (!checked) continue;
    std::vector<std::string> labels;
    for (size_t k = 0; k < same.size() && k < kMinuteNamed; ++k) {
      labels.push_back(bell_label(bells[same[k]].number, bells[same[k]].name));
    }
    if (same.size() > kMinuteNamed) {
      labels.push_back(std::to_string(same.size() - kMinuteNamed) + " other bells");
    }
    problems.lines.push_back(joined(labels) + (same.size() == 2 ? " both" : " all") +
                             " start at " + minute + ".");
    problems.same_minute = true;
  }
  return problems;
}

std::string bell_problems_text(const BellProblems& problems, const std::string& closing) {
  std::string tail;
  if (problems.unreadable) tail += std::string("\n") + kTimeForm;
  if (problems.reversed) tail += std::string("\n") + kOrderAdvice;
  if (problems.same_minute) tail += std::string("\n") + kMinuteAdvice;
  tail += "\n" + closing;
  // Room kept for the count and the advice, so that the box shows them whole.
  const size_t room = tk::kMessageChars - chars(tail) - chars("\nand 4294967295 more");
  std::string text;
  size_t listed = 0;
  for (const std::string& line : problems.lines) {
    if (listed == kProblemsListed) break;
    const std::string shown = (listed == 0 ? "" : "\n") + line;
    if (listed > 0 && chars(text) + chars(shown) > room) break;
    text += shown;
    ++listed;
  }
  if (listed < problems.lines.size()) {
    text += "\nand " + std::to_string(problems.lines.size() - listed) + " more";
  }
  return text + tail;
}

}  // namespace editor
