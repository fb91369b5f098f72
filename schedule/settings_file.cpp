#include "schedule/settings_file.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace schedule {

namespace {

// The one form in which anything is written to the file: pure ASCII with \u
// escapes, and anything malformed replaced rather than lose the save.
std::string written_form(const Json& value, int indent) {
  return value.dump(indent, ' ', true, Json::error_handler_t::replace);
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where one member of the top-level object stands: its name's bytes (quotes
// included) and its value's.
struct MemberAt {
  size_t name_begin = 0, name_end = 0;
  size_t value_begin = 0, value_end = 0;
};

// Settings text as read: its value, and, when that is an object, where its braces
// and each of its members (a repeated name each time) stand.
struct ReadText {
  Json root;
  size_t open = 0, close = 0;
  std::vector<MemberAt> members;
};

// The one reader of settings text. A pass over the bytes, before any value is built,
// counts the arrays and objects open outside strings (a parser would nest on every
// one, so text nested too deep is refused here) and notes where the top-level
// object's members stand; the JSON library then reads the value, and says what is
// wrong with text that is not JSON. Throws std::runtime_error.
ReadText read_text(const std::string& text) {
  ReadText read;
  int depth = 0;
  bool in_top_object = false, top_closed = false;
  bool has_name = false, has_value = false;
  MemberAt member;
  auto end_member = [&] {
    if (has_name && has_value) read.members.push_back(member);
    has_name = has_value = false;
  };
  // A byte-order mark, as the library allows.
  for (size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_json_space(c)) continue;
    const size_t begin = i;
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxSettingsDepth) {
        throw std::runtime_error("the settings are nested deeper than " +
                                 std::to_string(kMaxSettingsDepth) + " levels");
      }
      if (depth == 1 && c == '{' && !in_top_object && !top_closed) {
        in_top_object = true;
        read.open = i;
        continue;
      }
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
      if (depth == 0 && in_top_object) {
        end_member();
        in_top_object = false;
        top_closed = true;
        read.close = i;
        continue;
      }
    }
    if (!in_top_object) continue;
    // The object's own punctuation, then the bytes of a name or of a value.
    if (depth == 1 && c == ',') {
      end_member();
    } else if (depth == 1 && c == ':') {
      // between a name and its value
    } else if (!has_name) {
      has_name = true;
      member.name_begin = begin;
      member.name_end = std::min(i + 1, text.size());
    } else {
      if (!has_value) member.value_begin = begin;
      has_value = true;
      member.value_end = std::min(i + 1, text.size());
    }
  }
  try {
    read.root = Json::parse(text);
  } catch (const Json::exception& e) {
    throw std::runtime_error(e.what());
  }
  return read;
}

[[noreturn]] void not_an_object() { throw std::runtime_error("the settings are not a JSON object"); }

}  // namespace

std::string serialize_settings(const Schedule& bells, const std::string& school_name,
                               const Json& others) {
  Json root = Json::object();
  Json list = Json::array();
  for (const BellPtr& bell : bells) list.push_back(bell->members());
  root["bells"] = std::move(list);
  root["school_name"] = school_name;
  for (const auto& [name, value] : others.items()) root[name] = value;
  return written_form(root, 2);
}

LoadedSettings parse_settings(const std::string& text) {
  const Json root = read_text(text).root;
  if (!root.is_object()) not_an_object();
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

std::string with_member(const std::string& text, const std::string& name, const Json& value) {
  const ReadText read = read_text(text);
  if (!read.root.is_object()) not_an_object();
  const std::string value_text = written_form(value, -1);
  std::string out = text;
  bool found = false;
  // From the end, so that the places found earlier stay where they were.
  for (auto it = read.members.rbegin(); it != read.members.rend(); ++it) {
    const std::string written_name = text.substr(it->name_begin, it->name_end - it->name_begin);
    if (Json::parse(written_name).get<std::string>() != name) continue;
    out.replace(it->value_begin, it->value_end - it->value_begin, value_text);
    found = true;
  }
  if (found) return out;
  const std::string line = "  " + written_form(Json(name), -1) + ": " + value_text;
  if (read.members.empty()) {
    return out.replace(read.open + 1, read.close - read.open - 1, "\n" + line + "\n");
  }
  return out.insert(read.members.back().value_end, ",\n" + line);
}

}  // namespace schedule
