#include "schedule/settings_file.hpp"

#include <stdexcept>
#include <vector>

namespace schedule {

std::string serialize_settings(const Schedule& bells, const std::string& school_name,
                               const Json& others) {
  Json root = Json::object();
  Json list = Json::array();
  for (const BellPtr& bell : bells) list.push_back(bell->members());
  root["bells"] = std::move(list);
  root["school_name"] = school_name;
  for (const auto& [name, value] : others.items()) root[name] = value;
  // Pure ASCII with \u escapes; anything malformed is replaced rather than lose the save.
  return root.dump(2, ' ', true, Json::error_handler_t::replace);
}

namespace {

// One pass over the text, before any value is built: counts open arrays and
// objects outside strings. Text that is not JSON is left for the parser to
// describe; this only has to see every bracket a parser would nest on.
void check_nesting_depth(const std::string& text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxSettingsDepth) {
        throw std::runtime_error("the settings are nested deeper than " +
                                 std::to_string(kMaxSettingsDepth) + " levels");
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
}

}  // namespace

LoadedSettings parse_settings(const std::string& text) {
  check_nesting_depth(text);
  Json root = Json::parse(text);
  if (!root.is_object()) throw std::runtime_error("the settings are not a JSON object");
  LoadedSettings out;
  if (auto it = root.find("bells"); it != root.end()) {
    if (!it->is_array()) throw std::runtime_error("\"bells\" is not a list");
    Schedule bells;
    for (const Json& item : *it) {
      if (!item.is_object()) throw std::runtime_error("an entry of \"bells\" is not an object");
      bells.push_back(std::make_shared<Bell>(item));
    }
    out.bells = std::move(bells);
  }
  if (auto it = root.find("school_name"); it != root.end()) {
    if (!it->is_string()) throw std::runtime_error("\"school_name\" is not text");
    out.school_name = it->get<std::string>();
  }
  for (const auto& [name, value] : root.items()) {
    if (name != "bells" && name != "school_name") out.others[name] = value;
  }
  return out;
}

namespace {

// Where one member of an object's text stands: its name, and its value's bytes.
struct MemberAt {
  std::string name;
  size_t value_begin = 0, value_end = 0;
};

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t skip_space(const std::string& text, size_t at) {
  while (at < text.size() && is_json_space(text[at])) ++at;
  return at;
}

[[noreturn]] void not_an_object() { throw std::runtime_error("the settings are not a JSON object"); }

// From an opening quote to just past its closing one.
size_t end_of_string(const std::string& text, size_t at) {
  for (++at; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      return at + 1;
    }
  }
  not_an_object();
}

// From a value's first byte to just past its last.
size_t end_of_value(const std::string& text, size_t at) {
  if (at >= text.size()) not_an_object();
  if (text[at] == '"') return end_of_string(text, at);
  if (text[at] == '[' || text[at] == '{') {
    int depth = 0;
    while (at < text.size()) {
      const char c = text[at];
      if (c == '"') {
        at = end_of_string(text, at);
        continue;
      }
      if (c == '[' || c == '{') ++depth;
      if ((c == ']' || c == '}') && --depth == 0) return at + 1;
      ++at;
    }
    not_an_object();
  }
  while (at < text.size() && !is_json_space(text[at]) && text[at] != ',' && text[at] != '}' &&
         text[at] != ']') {
    ++at;
  }
  return at;
}

// The top-level object's members in the order written, and where its braces stand.
std::vector<MemberAt> top_level_members(const std::string& text, size_t& open, size_t& close) {
  size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a byte-order mark, as the reader allows
  at = skip_space(text, at);
  if (at >= text.size() || text[at] != '{') not_an_object();
  open = at;
  std::vector<MemberAt> members;
  at = skip_space(text, at + 1);
  if (at < text.size() && text[at] == '}') {
    close = at;
    return members;
  }
  while (true) {
    if (at >= text.size() || text[at] != '"') not_an_object();
    const size_t name_end = end_of_string(text, at);
    MemberAt member;
    member.name = Json::parse(text.substr(at, name_end - at)).get<std::string>();
    at = skip_space(text, name_end);
    if (at >= text.size() || text[at] != ':') not_an_object();
    member.value_begin = skip_space(text, at + 1);
    member.value_end = end_of_value(text, member.value_begin);
    members.push_back(member);
    at = skip_space(text, member.value_end);
    if (at >= text.size()) not_an_object();
    if (text[at] == '}') {
      close = at;
      return members;
    }
    if (text[at] != ',') not_an_object();
    at = skip_space(text, at + 1);
  }
}

}  // namespace

std::string with_member(const std::string& text, const std::string& name, const Json& value) {
  size_t open = 0, close = 0;
  const std::vector<MemberAt> members = top_level_members(text, open, close);
  // Written as a save writes it: pure ASCII.
  const std::string value_text = value.dump(-1, ' ', true, Json::error_handler_t::replace);
  std::string out = text;
  bool found = false;
  // From the end, so that the places found earlier stay where they were.
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->name != name) continue;
    out.replace(it->value_begin, it->value_end - it->value_begin, value_text);
    found = true;
  }
  if (found) return out;
  const std::string line =
      "  " + Json(name).dump(-1, ' ', true, Json::error_handler_t::replace) + ": " + value_text;
  if (members.empty()) return out.replace(open + 1, close - open - 1, "\n" + line + "\n");
  return out.insert(members.back().value_end, ",\n" + line);
}

}  // namespace schedule
