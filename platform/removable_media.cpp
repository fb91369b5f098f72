/*
 * Finds the user's mounted media by scanning the kernel's mount table line by line and keeping
 * mount points exactly one level below the user's media folders. The parsing works on text passed
 * in, apart from the lookup of the current user and the live table.
 */
#include "platform/removable_media.hpp"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace platform {
namespace {

// A mount table's field with its octal escapes (\040 for a space, \011, \012, \134) undone.
std::string unescaped(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Three digits must follow the backslash, otherwise it is copied as it stands. "\040" gives 4
    // << 3 = 32, a space.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        out += static_cast<char>(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) | (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

}  // namespace

std::vector<std::string> removable_media(std::string_view mountinfo, const std::string& user) {
  std::vector<std::string> found;
  // A slash in the name would make the folders below point to another level of the tree.
  if (user.empty() || user.find('/') != std::string::npos) return found;
  const std::string folders[] = {"/media/" + user + "/", "/run/media/" + user + "/"};
  size_t begin = 0;
  while (begin < mountinfo.size()) {
    size_t end = mountinfo.find('\n', begin);
    if (end == std::string_view::npos) end = mountinfo.size();
    const std::string_view line = mountinfo.substr(begin, end - begin);
    begin = end + 1;
    // Fields: mount id, parent id, major:minor, root, mount point, ...
    size_t at = 0;
    for (int skipped = 0; skipped < 4 && at != std::string_view::npos; ++skipped) {
      at = line.find(' ', at);
      if (at != std::string_view::npos) ++at;
    }
    if (at == std::string_view::npos) continue;
    // If no space follows, find returns npos and the huge length is cut at the line's end.
    const std::string_view field = line.substr(at, line.find(' ', at) - at);
    if (field.empty()) continue;
    // Unescaped only after the split, since a space decoded earlier would look like a field
    // separator.
    const std::string point = unescaped(field);
    for (const std::string& folder : folders) {
      // For user "u", "/media/u/STICK" passes, while "/media/u" and "/media/u/STICK/sub" do not.
      if (point.size() > folder.size() && point.compare(0, folder.size(), folder) == 0 &&
          point.find('/', folder.size()) == std::string::npos) {
        found.push_back(point);
      }
    }
  }
  return found;
}

std::string first_removable_medium() {
  const passwd* user = getpwuid(geteuid());
  if (user == nullptr) return {};
  std::ifstream table("/proc/self/mountinfo");
  if (!table) return {};
  std::ostringstream text;
  text << table.rdbuf();
  const std::vector<std::string> media = removable_media(text.str(), user->pw_name);
  return media.empty() ? std::string() : media.front();
}

}  // namespace platform
