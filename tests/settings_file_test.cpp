// "bell_settings.json": the written form, round trips, and every way a load or a save can fail.
#include <dlfcn.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "platform/atomic_file.hpp"
#include "platform/utf8_text.hpp"
#include "schedule/settings_file.hpp"
#include "store/settings_store.hpp"
#include "support/app_fixture.hpp"
#include "support/temp_dir.hpp"
#include "toolkit/process_signals.hpp"

// Every change of the process's file-creation mask, seen from outside the code under test.
// The mask is shared by every thread (the sound library's, the notifier's), so a save that
// changes it even for a moment changes the mode of files those threads create meanwhile.
std::atomic<int> g_umask_changes{0};

// Defined in the test program itself, this stands in front of the C library's function of the same
// name, so calls made by the code under test pass through here too. The mask is still set and the
// old one returned, so a caller notices no difference.
extern "C" mode_t umask(mode_t mask) {
  using UmaskFn = mode_t (*)(mode_t);
  // RTLD_NEXT asks for the next definition after this one in the search order, which is the C
  // library's. Calling umask by its plain name here would call this function again without end.
  // The static is filled on the first call, and C++ makes that safe between threads.
  static UmaskFn real = reinterpret_cast<UmaskFn>(dlsym(RTLD_NEXT, "umask"));
  mode_t old = real(mask);
  // Setting the mask already in force counts as no change. A change that is put back counts twice:
  // with 022 in force, umask(0) returns 022 and counts one, then umask(022) returns 0 and counts
  // another. So the counter catches a mask that was altered for a moment and restored.
  if (old != mask) ++g_umask_changes;
  return old;
}

namespace {

using store::SettingsStore;
using testing_support::read_file;
using testing_support::TempDir;

// A write meant to succeed: its failure, with the reason, is the test's.
::testing::AssertionResult is_written(const store::Written& outcome) {
  // The failure is an optional, read below once ok() has said no, so this relies on a write that
  // is not ok carrying its reason.
  if (outcome.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not written: " << *outcome.failure;
}

// This text must stay exactly what the serializer writes for the first default bell: two-space
// indents, members in this order and no newline at the end. Other tests put it on disk as a small
// valid file with one bell and compare it byte for byte after a save that must fail.
const char* kSample = R"({
  "bells": [
    {
      "name": "Alert Bell Start",
      "time": "07:27",
      "endTime": "07:29",
      "audioFile": "alert.mp3",
      "type": "alert",
      "editable": true
    }
  ],
  "school_name": "Tolvane"
})";

TEST(SettingsForm, OneDefaultBellIsWrittenByteForByte) {
  // The schedule holds shared pointers, so the record copied out here outlives the temporary
  // default schedule it came from.
  schedule::Schedule one = {schedule::default_schedule().front()};
  EXPECT_EQ(schedule::serialize_settings(one, "Tolvane"), kSample);
}

TEST(SettingsForm, EmptyScheduleIsAnEmptyList) {
  // An empty list stays on one line as [], while the object around it is still broken over lines.
  EXPECT_EQ(schedule::serialize_settings({}, "X"), "{\n  \"bells\": [],\n  \"school_name\": \"X\"\n}");
}

// Python's json.dumps(obj, indent=2) of what was read back must equal the bytes written.
TEST(SettingsForm, MatchesPythonJsonDumps) {
  TempDir dir;
  schedule::Schedule bells = schedule::default_schedule();
  // The name brings together what a JSON writer must decide on: a two-byte character, one outside
  // the 16-bit range that needs a surrogate pair, a control character, a slash, a backslash, a
  // quote, a tab and a newline.
  bells[0]->set_text("name", "Caf\xC3\xA9 \xF0\x9F\x94\x94 \x01 / \\ \" \t\n");
  // These values are easily spelled differently by two writers: 1.10 loses its final zero, 1e100
  // may gain a plus sign, -0.0 must keep its minus sign, and empty lists and objects must stay
  // closed on one line.
  bells.push_back(std::make_shared<schedule::Bell>(schedule::Json::parse(
      R"({"name":"Odd","weight":1.10,"big":1e100,"neg":-0.0,"nested":{"a":[],"b":{}},"editable":false})")));
  SettingsStore file(dir / "bell_settings.json");
  ASSERT_TRUE(is_written(file.save(bells, "\xF0\x90\x8D\x88 \xE5\xAD\xA6\xE6\xA0\xA1")));  // U+10348 and CJK
  // Python reads the file and writes it out again with its default of escaping everything outside
  // ASCII. Equal bytes therefore show both that the file is valid JSON and that its layout is
  // Python's own.
  std::string python = testing_support::run_python(
      "import json, sys\n"
      "obj = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "sys.stdout.write(json.dumps(obj, indent=2))\n",
      {(dir / "bell_settings.json").string()});
  std::string written = read_file(dir / "bell_settings.json");
  EXPECT_EQ(written, python);
  // The loop variable is unsigned on purpose. Where plain char is signed, a byte such as 0xC3
  // would be negative, compare as less than 0x80 and slip through.
  for (unsigned char c : written) ASSERT_LT(c, 0x80) << "the file is pure ASCII";
}

TEST(SettingsFileRoundTrip, NamesAndUnknownMembersSurvive) {
  TempDir dir;
  // The text is already in the serializer's layout, which is why it can be compared byte for byte
  // after a save. The unknown "colour" stands between known members and "notes" after them, so a
  // writer that put known members first would be caught.
  const std::string text = R"({
  "bells": [
    {
      "name": "Period \u00e9",
      "colour": "blue",
      "time": "07:50",
      "endTime": "08:25",
      "audioFile": "p.mp3",
      "type": "mystery",
      "editable": true,
      "notes": {
        "x": [
          1,
          2
        ]
      }
    }
  ],
  "school_name": "\u00c9cole \ud83d\udd14"
})";
  dir.write("bell_settings.json", text);
  SettingsStore file(dir / "bell_settings.json");
  auto loaded = file.load();
  ASSERT_EQ(loaded.status, SettingsStore::LoadStatus::loaded) << loaded.error;
  ASSERT_TRUE(loaded.settings.bells && loaded.settings.school_name);
  // The literal is split after \x89 because a hex escape takes in as many hex digits as follow,
  // and the c of "cole" is one.
  EXPECT_EQ(*loaded.settings.school_name, "\xC3\x89" "cole \xF0\x9F\x94\x94");
  EXPECT_EQ((*loaded.settings.bells)[0]->name(), "Period \xC3\xA9");
  ASSERT_TRUE(is_written(file.save(*loaded.settings.bells, *loaded.settings.school_name)));
  EXPECT_EQ(read_file(dir / "bell_settings.json"), text);
  // Saving again without change writes the same bytes.
  ASSERT_TRUE(is_written(file.save(*loaded.settings.bells, *loaded.settings.school_name)));
  EXPECT_EQ(read_file(dir / "bell_settings.json"), text);
}

TEST(SettingsFileLoad, MissingMembersAndMissingFile) {
  TempDir dir;
  SettingsStore file(dir / "bell_settings.json");
  // A file that is not there has a status of its own, apart from one that cannot be read, and
  // looking for it must not create it.
  EXPECT_EQ(file.load().status, SettingsStore::LoadStatus::missing);
  EXPECT_FALSE(std::filesystem::exists(dir / "bell_settings.json"));

  dir.write("bell_settings.json", R"({"school_name": "Only a name"})");
  auto only_name = file.load();
  ASSERT_EQ(only_name.status, SettingsStore::LoadStatus::loaded);
  // A member the file lacks comes back as an empty optional, which differs from one that is
  // present but empty: {"bells": []} below gives a list with no bells. The application puts its
  // default bells in for the first case.
  EXPECT_FALSE(only_name.settings.bells.has_value());
  EXPECT_EQ(only_name.settings.school_name, "Only a name");

  dir.write("bell_settings.json", R"({"bells": []})");
  auto empty = file.load();
  ASSERT_EQ(empty.status, SettingsStore::LoadStatus::loaded);
  EXPECT_TRUE(empty.settings.bells && empty.settings.bells->empty());
  EXPECT_FALSE(empty.settings.school_name.has_value());
}

TEST(SettingsFileLoad, BadContentFailsWithADescription) {
  // The cases go from text that is not JSON, through JSON that is not an object, to members of the
  // wrong type. The last holds a byte that is not UTF-8, and that counts as a parse error too.
  struct Case {
    const char* content;
    const char* error_mentions;
  } cases[] = {
      {"{not json", "parse error"},
      {"", "parse error"},
      {"[1, 2]", "not a JSON object"},
      {R"({"bells": {"name": "x"}})", "\"bells\""},
      {R"({"bells": ["x"]})", "\"bells\""},
      {R"({"bells": [], "school_name": 7})", "\"school_name\""},
      {"{\"school_name\": \"\xFF\"}", "parse error"},
  };
  for (const Case& c : cases) {
    // A new folder and a new store for each case keep one failed load from affecting the next.
    TempDir dir;
    dir.write("bell_settings.json", c.content);
    SettingsStore file(dir / "bell_settings.json");
    auto result = file.load();
    EXPECT_EQ(result.status, SettingsStore::LoadStatus::failed) << c.content;
    EXPECT_NE(result.error.find(c.error_mentions), std::string::npos) << result.error;
  }
}

// A bell holding a member nested so that the whole file is `depth` levels deep
// (the top object, "bells" and the bell itself are three of them).
std::string file_nested(int depth, const std::string& open = "[", const std::string& close = "]") {
  std::string member;
  // Counting from 3 leaves room for the three levels already there: depth 5 adds two brackets, and
  // a depth of 3 or less adds none. The count is of openers, so one that opens two levels, such as
  // "[{\"k\":", gives nearly twice the depth asked for: 100000 makes 3 + 2 * 99997 = 199997
  // levels.
  for (int i = 3; i < depth; ++i) member += open;
  member += "0";
  for (int i = 3; i < depth; ++i) member += close;
  return R"({"bells": [{"name": "Deep", "x": )" + member + R"(}], "school_name": "S"})";
}

TEST(SettingsFileDepth, NestingPastTheLimitIsUnreadable) {
  struct Case {
    std::string content;
    bool loads;
  } cases[] = {
      {file_nested(schedule::kMaxSettingsDepth), true},
      {file_nested(schedule::kMaxSettingsDepth, "{\"k\":", "}"), true},
      {file_nested(schedule::kMaxSettingsDepth + 1), false},
      {file_nested(schedule::kMaxSettingsDepth + 1, "{\"k\":", "}"), false},
      {file_nested(100000), false},
      {file_nested(100000, "[{\"k\":", "}]"), false},
      // Unclosed, so never valid JSON, but a parser would nest on every bracket.
      {std::string(100000, '['), false},
      // Brackets inside a string nest nothing, escaped quotes included.
      {R"({"school_name": "\")" + std::string(5000, '[') + "\"}", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("bell_settings.json", c.content);
    SettingsStore file(dir / "bell_settings.json");
    auto result = file.load();
    if (c.loads) {
      // Some of these texts run to hundreds of thousands of bytes, so a failure message shows just
      // the first 80.
      EXPECT_EQ(result.status, SettingsStore::LoadStatus::loaded)
          << c.content.substr(0, 80) << ": " << result.error;
    } else {
      EXPECT_EQ(result.status, SettingsStore::LoadStatus::failed) << c.content.substr(0, 80);
      // The limit is spelled out in this message, so a change of kMaxSettingsDepth has to be made
      // here as well. The unclosed brackets must give this error and not a parse error, which
      // shows that depth is judged before the syntax as a whole.
      EXPECT_NE(result.error.find("nested deeper than 100 levels"), std::string::npos)
          << result.error;
    }
  }
}

// A file at the limit is kept through a load, copies and a save, byte for byte.
TEST(SettingsFileDepth, FileAtTheLimitRoundTrips) {
  TempDir dir;
  // file_nested writes compact text, which a save would lay out anew. Parsing it and serializing
  // it once gives the same content in the written layout, so the byte comparison at the end is a
  // fair one.
  std::string text = schedule::serialize_settings(
      *schedule::parse_settings(file_nested(schedule::kMaxSettingsDepth)).bells, "S");
  dir.write("bell_settings.json", text);
  SettingsStore file(dir / "bell_settings.json");
  auto loaded = file.load();
  ASSERT_EQ(loaded.status, SettingsStore::LoadStatus::loaded) << loaded.error;
  schedule::Schedule copy = schedule::copy_schedule(*loaded.settings.bells);
  // The records are compared by their members and not by pointer, so this holds whether or not the
  // copy shares them.
  EXPECT_EQ(copy[0]->members(), (*loaded.settings.bells)[0]->members());
  ASSERT_TRUE(is_written(file.save(copy, "S")));
  EXPECT_EQ(read_file(dir / "bell_settings.json"), text);
}

// A deep file is an unreadable file like any other: kept aside at the first save.
TEST(SettingsFileDepth, DeepFileIsKeptAsUnreadable) {
  TempDir dir;
  std::string deep = file_nested(100000);
  dir.write("bell_settings.json", deep);
  SettingsStore file(dir / "bell_settings.json");
  ASSERT_EQ(file.load().status, SettingsStore::LoadStatus::failed);
  ASSERT_TRUE(is_written(file.save(schedule::default_schedule(), "Tolvane")));
  EXPECT_EQ(read_file(dir / "bell_settings.json.unreadable"), deep);
  // The store that failed to load reads its own new file without trouble, so the earlier failure
  // does not stick to it after a save.
  EXPECT_EQ(file.load().status, SettingsStore::LoadStatus::loaded);
}

TEST(PrintableText, EveryByteThatIsNotAWholeCharacterIsReplaced) {
  // This is U+FFFD in UTF-8. One is put in for each byte that does not belong, not one for each
  // broken sequence: E5 AD cut short before an x gives two and then the x. Control characters,
  // line breaks among them, and DEL are replaced as well, which keeps printed text on one line.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text: 'x'", "plain text: 'x'"},
      {"Caf\xC3\xA9 \xE5\xAD\xA6 \xF0\x9F\x94\x94 \xF4\x8F\xBF\xBF", "Caf\xC3\xA9 \xE5\xAD\xA6 \xF0\x9F\x94\x94 \xF4\x8F\xBF\xBF"},
      {"\xFF\xFE", r + r},
      {"a\x80" "b", "a" + r + "b"},          // a continuation byte alone
      {"\xC3", r},                           // cut short at the end
      {"\xE5\xAD" "x", r + r + "x"},         // cut short before another character
      {"\xC0\xAF", r + r},                   // overlong "/"
      {"\xE0\x80\xAF", r + r + r},           // overlong, three bytes
      {"\xF0\x80\x80\xAF", r + r + r + r},   // overlong, four bytes
      {"\xED\xA0\xBD", r + r + r},           // a surrogate half
      {"\xF4\x90\x80\x80", r + r + r + r},   // past U+10FFFF
      {"\xF5\x80", r + r},
      {std::string("line\nbreak\r\0\x7F", 13), "line" + r + "break" + r + r + r},
  };
  // Both sides are std::string because the last case holds a zero byte. Its length of 13 is given
  // by hand, 4 + 1 + 5 + 3, since a C string would end at that byte.
  for (const Case& c : cases) EXPECT_EQ(platform::printable_utf8(c.in), c.out) << c.in;
}

// Only names of the save's own temporary pattern beside the settings file go.
TEST(SettingsFileSave, TempFilesOfKilledSavesAreRemoved) {
  // A name goes when it is a dot, the settings file's whole name, another dot and then exactly six
  // letters or digits. The cases kept each break one part of that rule.
  struct Entry {
    std::string name;
    bool removed;
  } entries[] = {
      {".bell_settings.json.Ab3xZ9", true},
      {".bell_settings.json.000000", true},
      {".bell_settings.json.abcde", false},    // five places
      {".bell_settings.json.abcdefg", false},  // seven
      {".bell_settings.json.ab-d_f", false},   // not letters and digits
      {".bell_settings.json.ab d.f", false},
      {".bell_settings.json.", false},
      {"bell_settings.json.Ab3xZ9", false},    // no leading dot
      {"..bell_settings.json.Ab3xZ9", false},
      {".bell_settings.jsonXAb3xZ9", false},
      {".bell_password.hash.Ab3xZ9", false},   // another file's temporaries
      {".other.json.Ab3xZ9", false},
      {"bell_settings.json.unreadable", false},
      {"notes.txt", false},
  };
  TempDir dir;
  for (const Entry& e : entries) dir.write(e.name, "left over");
  // This folder and the link below have names that fit the pattern, six characters included, yet
  // both must stay: the clean-up is for regular files, and it must not follow a link to its
  // target.
  std::filesystem::create_directory(dir / ".bell_settings.json.DIRxx1");
  std::filesystem::create_symlink(dir / "notes.txt", dir / ".bell_settings.json.LINKx1");
  SettingsStore file(dir / "bell_settings.json");
  // The save does the clean-up by itself, with no load before it.
  ASSERT_TRUE(is_written(file.save({}, "X")));
  for (const Entry& e : entries) {
    EXPECT_EQ(std::filesystem::exists(dir / e.name), !e.removed) << e.name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / ".bell_settings.json.DIRxx1"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / ".bell_settings.json.LINKx1"));
  EXPECT_EQ(read_file(dir / "notes.txt"), "left over");
  EXPECT_EQ(read_file(dir / "bell_settings.json"), schedule::serialize_settings({}, "X"));
}

TEST(SettingsFileSave, UnreadableFileIsKeptBesideTheFirstSave) {
  TempDir dir;
  dir.write("bell_settings.json", "{ broken by hand");
  SettingsStore file(dir / "bell_settings.json");
  // The load has to come before the save on the same store, as it does when the program starts:
  // the store carries the failure over to its next save, which then puts the old file aside.
  ASSERT_EQ(file.load().status, SettingsStore::LoadStatus::failed);
  ASSERT_TRUE(is_written(file.save(schedule::default_schedule(), "Tolvane")));
  EXPECT_EQ(read_file(dir / "bell_settings.json.unreadable"), "{ broken by hand");
  EXPECT_EQ(read_file(dir / "bell_settings.json"),
            schedule::serialize_settings(schedule::default_schedule(), "Tolvane"));
  // Only the first save keeps a copy; later saves do not overwrite it.
  ASSERT_TRUE(is_written(file.save({}, "Later")));
  EXPECT_EQ(read_file(dir / "bell_settings.json.unreadable"), "{ broken by hand");
}

TEST(SettingsFileSave, UnwritableDirectoryLeavesTheOldFile) {
  TempDir dir;
  dir.write("bell_settings.json", kSample);
  SettingsStore file(dir / "bell_settings.json");
  std::string error;
  {
    // The inner block ends the guard's life before the checks, so the folder is back to normal
    // when they read it.
    testing_support::UnwritableDir guard(dir.path());
    // With no failure reported this becomes an empty text, and the search for the reason below
    // fails the test.
    error = file.save({}, "New").failure.value_or("");
  }
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  EXPECT_EQ(read_file(dir / "bell_settings.json"), kSample);
  // The distance from a directory iterator to an empty one is the number of entries. One entry
  // means the settings file stands alone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no temporary file is left behind";
}

TEST(SettingsFileSave, WrittenFileFollowsTheUmask) {
  struct Case {
    mode_t mask, mode;
  } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {0, 0666}};
  for (const Case& c : cases) {
    TempDir dir;
    // The mask belongs to the whole process, so the old one is kept here and put back right after
    // the save, before the file is examined.
    mode_t old = umask(c.mask);
    ASSERT_TRUE(is_written(SettingsStore(dir / "bell_settings.json").save({}, "X")));
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat((dir / "bell_settings.json").c_str(), &st), 0);
    // The mode expected is 0666 without the bits in the mask: 027 takes away write for the group
    // and everything for others, leaving 0640. The & 0777 drops the file type, which st_mode holds
    // as well.
    EXPECT_EQ(st.st_mode & 0777, c.mode) << "umask " << std::oct << c.mask;
  }
}

TEST(SettingsFileSave, LeavesTheProcessUmaskAlone) {
  TempDir dir;
  dir.write("bell_settings.json", "{ broken");
  SettingsStore file(dir / "bell_settings.json");
  ASSERT_EQ(file.load().status, SettingsStore::LoadStatus::failed);
  // The counter runs on through the whole program, and other tests change the mask themselves, so
  // the difference is what matters here.
  const int before = g_umask_changes;
  ASSERT_TRUE(is_written(file.save({}, "X")));  // keeps the unreadable file, then writes
  ASSERT_TRUE(is_written(file.save({}, "Y")));
  // Together with the test before this one, this binds a save to two things at once: the new file
  // must follow the mask, and the mask may not be found out by setting it to something else for a
  // moment.
  EXPECT_EQ(g_umask_changes - before, 0) << "a save changed the process-wide umask";
}

TEST(SettingsFileLoad, ReadErrorNamesItsOwnCause) {
  TempDir dir;
  std::filesystem::create_directory(dir / "bell_settings.json");
  SettingsStore file(dir / "bell_settings.json");
  // A load that reported errno without having failed in a system call itself would describe this
  // leftover value, a link across devices, instead of the folder that stands in the file's place.
  errno = EXDEV;  // what some earlier call left
  auto result = file.load();
  EXPECT_EQ(result.status, SettingsStore::LoadStatus::failed);
  EXPECT_NE(result.error.find("is a folder, not a file"), std::string::npos) << result.error;
  EXPECT_EQ(result.plain, "it is a folder, not a file");
  // Kept aside like any unreadable file, and the save goes ahead.
  ASSERT_TRUE(is_written(file.save({}, "X")));
  // A folder can be neither hard-linked nor copied like a file, so what is checked is that the
  // folder itself now stands under the other name.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "bell_settings.json.unreadable"));
  EXPECT_EQ(read_file(dir / "bell_settings.json"), schedule::serialize_settings({}, "X"));
}

// Runs fn in a child process that has become the user nobody for good (real, effective and
// saved ids, no groups), and returns what fn returned or threw: empty for success.
std::string as_nobody(const std::function<std::string()>& fn) {
  // The child has its own copy of memory, so nothing fn changes there reaches the test, and a
  // GoogleTest failure inside it would not be counted here. The result therefore travels as text
  // through this pipe, and fn should return its complaints instead of asserting.
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    std::string result;
    // The user id goes last. Once root is given up, the kernel would refuse to change the groups
    // or the group id.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
      result = "cannot become nobody";
    } else {
      try {
        result = fn();
      } catch (const std::exception& e) {
        result = e.what();
      }
    }
    if (write(out[1], result.data(), result.size()) < 0) _exit(2);
    // _exit ends the child on the spot, without running destructors or exit handlers. A normal
    // return would carry on with the test in a second process and clean up folders the parent
    // still uses.
    _exit(0);
  }
  // The parent must close its own copy of the writing end. While one is open anywhere, read would
  // wait for more instead of returning 0 when the child is done.
  close(out[1]);
  std::string result;
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  // The wait comes after the reading, since a child with more to say than the pipe holds would
  // block on its write and never end.
  waitpid(pid, &status, 0);
  // The note is added even to an empty result, so a child that crashed before writing cannot pass
  // for a success.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (the child failed)";
  return result;
}

// The kernel's protected hard links (fs.protected_hardlinks) refuse to link a file that the
// caller does not own and may not both read and write: a settings file that another user
// left in the operator's folder. The unreadable file is kept all the same, and saves go on.
TEST(SettingsFileSave, UnreadableFileIsKeptWhereTheKernelRefusesTheLink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to leave a file owned by another user";
  // The kernel ends the value with a newline, so that is part of the comparison.
  if (read_file("/proc/sys/fs/protected_hardlinks") != "1\n") {
    GTEST_SKIP() << "fs.protected_hardlinks is off on this machine";
  }
  struct Case {
    mode_t mode;
    const char* what;
  } cases[] = {
      {0644, "a file the operator may read"},
      {0600, "a file the operator may not even read"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // 65534 is the id that as_nobody takes on, so the child owns the folder and may rename or
    // remove what is in it. The file written next stays root's, which is the mix of owners the
    // kernel's rule is about.
    ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0) << "the operator's own folder";
    const std::filesystem::path path = dir.write("bell_settings.json", "{ broken by root");
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    const std::string failure = as_nobody([&]() -> std::string {
      // errno is looked at when the link has failed, and it must be EPERM. Any other outcome means
      // the rule is not in force in this folder, and the rest would pass without testing anything.
      if (link(path.c_str(), (dir / "probe").c_str()) == 0 || errno != EPERM) {
        return "precondition: the kernel allowed the link";
      }
      SettingsStore file(path);
      // Both modes end in a failed load, for different reasons: with 0644 the text is read and is
      // not JSON, with 0600 the file cannot be opened at all.
      if (file.load().status != SettingsStore::LoadStatus::failed) return "the file read";
      if (auto failure = file.save(schedule::default_schedule(), "Tolvane").failure) return *failure;
      // The second save must succeed too and must leave the kept file alone, which the parent
      // checks afterwards.
      if (auto failure = file.save({}, "Later").failure) return *failure;
      return "";
    });
    EXPECT_EQ(failure, "") << c.what;
    // The parent is still root, so it can read the kept file whatever its mode. In the 0600 case
    // the child could not read the content, so finding it here means that the file itself was
    // given the new name.
    EXPECT_EQ(read_file(dir / "bell_settings.json.unreadable"), "{ broken by root") << c.what;
    EXPECT_EQ(read_file(path), schedule::serialize_settings({}, "Later")) << c.what;
    struct stat kept {};
    ASSERT_EQ(stat((dir / "bell_settings.json.unreadable").c_str(), &kept), 0);
    // The bits compared are those for the group and for others: 044 for a file of mode 0644 and
    // none for one of 0600. The owner's bits are left out.
    EXPECT_EQ(kept.st_mode & 0077, c.mode & 0077) << c.what << ": the copy shows no more than the file";
  }
}

// A FAT folder (a USB stick, a share mounted as FAT): one mode for every file, and no hard
// links. A fresh image, mounted with the kernel's vfat through a loop device where the
// machine allows it, else with fusefat (FAT in user space).
class FatFolder {
 public:
  // When this returns, exactly one of unmount_ and unavailable_ holds text: the command that
  // undoes the mount, or the reason there is none. The destructor and the test each go by one of
  // them.
  FatFolder() {
    const std::string image = (scratch_ / "fat.img").string();
    const std::string mount_point = path().string();
    std::filesystem::create_directory(path());
    {
      // The block closes the stream before the file is resized. One byte is enough to create the
      // image, and resize_file then stretches it to 8 << 20 = 8388608 bytes.
      std::ofstream(image, std::ios::binary).put('\0');
    }
    std::filesystem::resize_file(image, 8 << 20);
    // The sbin folders, where such tools are installed, are often missing from an ordinary user's
    // PATH, so they are put in front for this command.
    if (!run("PATH=/usr/sbin:/sbin:$PATH mkfs.vfat -n TOLVANE '" + image + "'")) {
      unavailable_ = "mkfs.vfat (package dosfstools) is not installed";
      return;
    }
    // Mounting through the kernel takes root, so other users go straight to fusefat. Root also
    // falls back on it when the loop device cannot be used, as in many containers.
    if (geteuid() == 0 && run("mount -t vfat -o loop '" + image + "' '" + mount_point + "'")) {
      unmount_ = "umount '" + mount_point + "'";
    } else if (run("fusefat -o rw+ '" + image + "' '" + mount_point + "'")) {
      unmount_ = "fusermount3 -u '" + mount_point + "' || umount '" + mount_point + "'";
    } else {
      unavailable_ =
          "no FAT file system can be mounted here: neither the kernel's vfat through a loop "
          "device nor fusefat (package fusefat, and /dev/fuse)";
    }
  }
  ~FatFolder() {
    // If the normal unmount fails, for example because something is still open there, the lazy one
    // detaches the folder anyway. Members are destroyed after this body, so the mount is undone
    // before scratch_, which holds the mount point, goes.
    if (!unmount_.empty() && !run(unmount_)) run("umount -l '" + path().string() + "'");
  }
  // A copy would hold the same unmount command and run it a second time.
  FatFolder(const FatFolder&) = delete;
  FatFolder& operator=(const FatFolder&) = delete;

  std::filesystem::path path() const { return scratch_ / "fat"; }
  // Why there is no FAT folder; empty when there is one.
  const std::string& unavailable() const { return unavailable_; }

 private:
  static bool run(const std::string& command) {
    // The command goes through the shell, and just an exit status of 0 counts as success, so a
    // missing program, which the shell reports as 127, is an ordinary false.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  TempDir scratch_;
  std::string unmount_;
  std::string unavailable_;
};

TEST(SettingsFileOnFat, SavesAndKeepsAnUnreadableFile) {
  FatFolder fat;
  if (!fat.unavailable().empty()) GTEST_SKIP() << fat.unavailable();
  const std::filesystem::path path = fat.path() / "bell_settings.json";
  std::ofstream(fat.path() / "probe") << "x";
  // The test rests on links being refused here. On a folder that made them, the saves would take
  // the usual way and show nothing about FAT.
  ASSERT_NE(link((fat.path() / "probe").c_str(), (fat.path() / "probe2").c_str()), 0)
      << "precondition: this FAT folder makes hard links";

  // This store saves into a folder with no settings file and without a load before it, so the
  // plain write is tried on FAT before the keeping of an unreadable file is.
  SettingsStore fresh(path);
  ASSERT_TRUE(is_written(fresh.save(schedule::default_schedule(), "Tolvane")));
  EXPECT_EQ(read_file(path), schedule::serialize_settings(schedule::default_schedule(), "Tolvane"));

  std::filesystem::remove(path);  // a new file: fusefat does not truncate one reliably
  std::ofstream(path, std::ios::binary) << "{ broken on a stick";
  SettingsStore file(path);
  ASSERT_EQ(file.load().status, SettingsStore::LoadStatus::failed);
  ASSERT_TRUE(is_written(file.save({}, "First")));
  EXPECT_EQ(read_file(fat.path() / "bell_settings.json.unreadable"), "{ broken on a stick");
  EXPECT_EQ(read_file(path), schedule::serialize_settings({}, "First"));
  ASSERT_TRUE(is_written(file.save({}, "Later")));
  EXPECT_EQ(read_file(path), schedule::serialize_settings({}, "Later"));
  EXPECT_EQ(read_file(fat.path() / "bell_settings.json.unreadable"), "{ broken on a stick");
}

// ---- The "ringing" member: set alone, every other byte as it was ----

TEST(SettingsMember, SetsOneMemberAndLeavesEveryOtherByte) {
  // A new member goes straight after the last value, on a line of its own with a two-space indent,
  // and whatever stood before the closing brace stays there. In kSample that is the newline, hence
  // the insertion point two characters before the end; in compact text the brace follows directly.
  struct Case {
    const char* what;
    std::string text;
    bool value;
    std::string want;
  } cases[] = {
      {"added after the last member, as a save writes it", kSample, true,
       std::string(kSample).insert(std::string(kSample).size() - 2, ",\n  \"ringing\": true")},
      {"replaced where it stands", R"({"ringing": true, "bells": []})", false,
       R"({"ringing": false, "bells": []})"},
      {"an empty object", "{}", true, "{\n  \"ringing\": true\n}"},
      {"an empty object with space in it", " { \n } \n", false, " {\n  \"ringing\": false\n} \n"},
      {"compact, other members kept as written",
       R"({"bells":[{"name":"A","x":1.10}],"school_name":"Caf\u00e9","z":null})", true,
       "{\"bells\":[{\"name\":\"A\",\"x\":1.10}],\"school_name\":\"Caf\\u00e9\",\"z\":null,\n"
       "  \"ringing\": true}"},
      {"strings holding brackets, commas and escaped quotes",
       R"({"school_name": "a } \" ,{ [", "ringing": "yes", "b": ["]", "}"]})", true,
       R"({"school_name": "a } \" ,{ [", "ringing": true, "b": ["]", "}"]})"},
      {"a name written with an escape", R"({"ring\u0069ng": true})", false,
       R"({"ring\u0069ng": false})"},
      {"a nested value replaced whole", R"({"ringing": {"x": [1, {"y": "}"}]}, "b": 2})", true,
       R"({"ringing": true, "b": 2})"},
      {"a number, spaces around it", "{\"ringing\": 1e3 ,\n\"x\": null}", false,
       "{\"ringing\": false ,\n\"x\": null}"},
      {"every copy of a repeated member", R"({"ringing": true, "a": 1, "ringing": true})", false,
       R"({"ringing": false, "a": 1, "ringing": false})"},
      {"after a byte-order mark", "\xEF\xBB\xBF{\"a\": 1}", true,
       "\xEF\xBB\xBF{\"a\": 1,\n  \"ringing\": true}"},
      {"a similar name is another member", R"({"ringing_": true})", true,
       "{\"ringing_\": true,\n  \"ringing\": true}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = schedule::with_member(c.text, schedule::kRingingMember, c.value);
    EXPECT_EQ(out, c.want);
    // Read back, it is the same object with the member set.
    schedule::Json before = schedule::Json::parse(c.text);
    // This works out the same change by a second route, through the parser. It guards against a
    // wanted text above that is itself wrong, and it shows that an escaped name and a repeated one
    // are read as the member that was set.
    before[schedule::kRingingMember] = c.value;
    EXPECT_EQ(schedule::Json::parse(out), before);
  }
}

TEST(SettingsMember, TextThatHoldsNoObjectIsRefused) {
  for (const char* text :
       {"", "[]", "\"ringing\"", "true", "{\"a\": 1", "{\"a\" 1}", "{\"a\": 1} {\"b\": 2}"}) {
    SCOPED_TRACE(text);
    // The texts include an object that is never closed, one without its colon, and two objects in
    // a row, so the whole text has to be sound, not just its beginning.
    EXPECT_THROW(schedule::with_member(text, schedule::kRingingMember, true), std::runtime_error);
  }
}

TEST(SettingsFileRecord, StartAndStopChangeTheMemberAloneAndOnlyWhenItDiffers) {
  TempDir dir;
  const std::filesystem::path path = dir / "bell_settings.json";
  const std::string hand_written = "{\"school_name\": \"Caf\xC3\xA9\",\n \"bells\": []}";
  dir.write("bell_settings.json", hand_written);
  SettingsStore file(path);
  ASSERT_EQ(file.load().status, SettingsStore::LoadStatus::loaded);
  EXPECT_FALSE(file.ringing_recorded());

  ASSERT_TRUE(is_written(file.record_ringing(false)));  // says so already: nothing written
  EXPECT_EQ(read_file(path), hand_written);
  ASSERT_TRUE(is_written(file.record_ringing(true)));
  EXPECT_TRUE(file.ringing_recorded());
  EXPECT_EQ(read_file(path), "{\"school_name\": \"Caf\xC3\xA9\",\n \"bells\": [],\n  \"ringing\": true}");
  // Equal bytes could not tell a file left alone from one written again with the same content. The
  // inode number can, since a new file moved into place under this name has another one.
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  ASSERT_TRUE(is_written(file.record_ringing(true)));
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "a record that changes nothing rewrites nothing";
  // Once the member is there, a stop changes its value to false where it stands and does not take
  // it out.
  ASSERT_TRUE(is_written(file.record_ringing(false)));
  EXPECT_EQ(read_file(path), "{\"school_name\": \"Caf\xC3\xA9\",\n \"bells\": [],\n  \"ringing\": false}");

  // Read back by a fresh start.
  SettingsStore again(path);
  ASSERT_EQ(again.load().status, SettingsStore::LoadStatus::loaded);
  EXPECT_FALSE(again.ringing_recorded());
}

TEST(SettingsFileRecord, OnlyTrueSaysRinging) {
  // Just the JSON value true under this exact name counts. The other forms are read as not
  // ringing, and they do not make the load fail either.
  struct Case {
    const char* text;
    bool ringing;
  } cases[] = {
      {R"({"ringing": true})", true},     {R"({"ringing": false})", false},
      {R"({"ringing": "true"})", false},  {R"({"ringing": 1})", false},
      {R"({"ringing": null})", false},    {R"({"ringing": [true]})", false},
      {R"({"Ringing": true})", false},    {R"({"bells": [], "school_name": "S"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    dir.write("bell_settings.json", c.text);
    SettingsStore file(dir / "bell_settings.json");
    ASSERT_EQ(file.load().status, SettingsStore::LoadStatus::loaded);
    EXPECT_EQ(file.ringing_recorded(), c.ringing);
  }
}

TEST(SettingsFileRecord, WithNoFileARecordHoldsTheMemberAlone) {
  TempDir dir;
  SettingsStore file(dir / "bell_settings.json");
  ASSERT_EQ(file.load().status, SettingsStore::LoadStatus::missing);
  // No file already means not ringing, so a stop has nothing to add and must not create one.
  ASSERT_TRUE(is_written(file.record_ringing(false)));
  EXPECT_FALSE(std::filesystem::exists(dir / "bell_settings.json")) << "nothing to record";
  ASSERT_TRUE(is_written(file.record_ringing(true)));
  EXPECT_EQ(read_file(dir / "bell_settings.json"), "{\n  \"ringing\": true\n}");
  // Read again, it is as no file was: the defaults and the default name.
  SettingsStore again(dir / "bell_settings.json");
  const auto loaded = again.load();
  ASSERT_EQ(loaded.status, SettingsStore::LoadStatus::loaded);
  // The bells must come back as absent and not as an empty list. An empty list would be taken as a
  // schedule without bells, and the defaults would be lost through one press of start.
  EXPECT_FALSE(loaded.settings.bells.has_value());
  EXPECT_FALSE(loaded.settings.school_name.has_value());
  EXPECT_TRUE(again.ringing_recorded());
}

TEST(SettingsFileRecord, SavesKeepTheMemberAndEveryOtherUnknownOneInOrder) {
  TempDir dir;
  dir.write("bell_settings.json",
            R"({"zeta": [1, {"a": "b"}], "ringing": false, "school_name": "S", "alpha": "x"})");
  SettingsStore file(dir / "bell_settings.json");
  ASSERT_EQ(file.load().status, SettingsStore::LoadStatus::loaded);
  // The record changes false to true between "zeta" and "alpha", and the save that follows has to
  // write the new value in that same place, not the one it first loaded.
  ASSERT_TRUE(is_written(file.record_ringing(true)));
  const std::string written = file.save({}, "New name").text;
  // In this notation a list of pairs that each begin with a string becomes an object, and other
  // lists become arrays, so "zeta" is again [1, {"a": "b"}].
  const schedule::Json others = {{"zeta", {1, {{"a", "b"}}}}, {"ringing", true}, {"alpha", "x"}};
  EXPECT_EQ(written, schedule::serialize_settings({}, "New name", others));
  EXPECT_EQ(read_file(dir / "bell_settings.json"), written);
  const std::string tail =
      "  \"school_name\": \"New name\",\n  \"zeta\": [\n    1,\n    {\n      \"a\": \"b\"\n    }\n"
      "  ],\n  \"ringing\": true,\n  \"alpha\": \"x\"\n}";
  // The subtraction below is unsigned. Were the text shorter than the tail, it would wrap round to
  // a huge position and substr would throw, so the length is checked first.
  ASSERT_GE(written.size(), tail.size());
  EXPECT_EQ(written.substr(written.size() - tail.size()), tail) << "after the name, in the order read";
  ASSERT_TRUE(is_written(file.record_ringing(false)));
  EXPECT_EQ(read_file(dir / "bell_settings.json"),
            schedule::serialize_settings(
                {}, "New name", {{"zeta", {1, {{"a", "b"}}}}, {"ringing", false}, {"alpha", "x"}}));
}

// A save given the run state writes it where the file says otherwise, in the member's own
// place, and leaves a file that says so already, or a stopped run of a file without the
// member, as it would be without it.
TEST(SettingsFileRecord, ASaveGivenTheRunStateWritesItOnlyWhereTheFileSaysOtherwise) {
  // A file without the member and a stopped run already agree, so nothing is added in the second
  // case. In the last, "yes" is not true and so already reads as stopped, and it is left as the
  // odd value it is.
  struct Case {
    const char* file;
    bool ringing;
    schedule::Json others;  // written after the name
  } cases[] = {
      {R"({"school_name": "S", "note": 1})", true, {{"note", 1}, {"ringing", true}}},
      {R"({"school_name": "S", "note": 1})", false, {{"note", 1}}},
      {R"({"ringing": true, "note": 1})", false, {{"ringing", false}, {"note", 1}}},
      {R"({"ringing": false, "note": 1})", true, {{"ringing", true}, {"note", 1}}},
      {R"({"ringing": true, "note": 1})", true, {{"ringing", true}, {"note", 1}}},
      {R"({"ringing": "yes"})", false, {{"ringing", "yes"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.ringing ? " ringing" : " stopped"));
    TempDir dir;
    dir.write("bell_settings.json", c.file);
    SettingsStore file(dir / "bell_settings.json");
    ASSERT_EQ(file.load().status, SettingsStore::LoadStatus::loaded);
    EXPECT_EQ(file.save({}, "S", c.ringing).text, schedule::serialize_settings({}, "S", c.others));
    EXPECT_EQ(read_file(dir / "bell_settings.json"), schedule::serialize_settings({}, "S", c.others));
    // The next record starts from it: nothing to write when it says so already.
    const std::string saved = read_file(dir / "bell_settings.json");
    // One case has no such member and another holds text there, and the check is for the cases
    // where a real true or false was written. contains comes first because [] on a constant object
    // needs the member to exist.
    if (c.others.contains("ringing") && c.others["ringing"].is_boolean()) {
      EXPECT_EQ(file.ringing_recorded(), c.ringing);
    }
    ASSERT_TRUE(is_written(file.record_ringing(c.ringing)));
    // Unchanged bytes show that the store took note of what the save wrote, so the record had
    // nothing to do.
    EXPECT_EQ(read_file(dir / "bell_settings.json"), saved);
  }
}

TEST(SettingsFileRecord, AFailedWriteLeavesTheFileAndTheRecordAsTheyWere) {
  TempDir dir;
  dir.write("bell_settings.json", kSample);
  SettingsStore file(dir / "bell_settings.json");
  ASSERT_EQ(file.load().status, SettingsStore::LoadStatus::loaded);
  std::string error;
  {
    testing_support::UnwritableDir guard(dir.path());
    error = file.record_ringing(true).failure.value_or("");
  }
  EXPECT_EQ(error, "Cannot create a file in " + dir.path().string() + ": Permission denied");
  // The store may take up the new state once the write has succeeded and no sooner. Had it noted
  // true already, the retry below would find no difference, write nothing and still report
  // success.
  EXPECT_FALSE(file.ringing_recorded());
  EXPECT_EQ(read_file(dir / "bell_settings.json"), kSample);
  ASSERT_TRUE(is_written(file.record_ringing(false)));  // the file says so: nothing to write, nothing to fail
  ASSERT_TRUE(is_written(file.record_ringing(true)));   // the folder may be written again
  EXPECT_TRUE(file.ringing_recorded());
}

TEST(SettingsFileRecord, AnUnreadableFileIsLeftForTheOperatorOrASave) {
  TempDir dir;
  dir.write("bell_settings.json", "{ broken by hand");
  SettingsStore file(dir / "bell_settings.json");
  const auto loaded = file.load();
  ASSERT_EQ(loaded.status, SettingsStore::LoadStatus::failed);
  // Stopping succeeds even here, because a file that could not be read counts as not ringing and
  // nothing has to be written.
  ASSERT_TRUE(is_written(file.record_ringing(false)));
  // The message repeats the load's own error and tells the operator the way out. Writing the
  // member alone into this file would mean changing text whose structure is not known.
  EXPECT_EQ(file.record_ringing(true).failure,
            "the settings file could not be read when Tolvane started (" + loaded.error +
                "), and Save All Changes in the settings window writes a new one")
      << "recorded over an unreadable file";
  EXPECT_EQ(read_file(dir / "bell_settings.json"), "{ broken by hand");
  EXPECT_FALSE(std::filesystem::exists(dir / "bell_settings.json.unreadable"));
  // A save keeps it aside and writes a new file; from then on a record is made.
  ASSERT_TRUE(is_written(file.save({}, "X")));
  ASSERT_TRUE(is_written(file.record_ringing(true)));
  EXPECT_EQ(read_file(dir / "bell_settings.json"),
            schedule::serialize_settings({}, "X", {{"ringing", true}}));
  EXPECT_EQ(read_file(dir / "bell_settings.json.unreadable"), "{ broken by hand");
}

// The application object's load and save around the file.
using testing_support::AppTest;
using SettingsApp = AppTest;

TEST_F(SettingsApp, LoadsScheduleAndNameAtStart) {
  // The file has to be in place before start_app, which is when the application reads it.
  dir.write("bell_settings.json", kSample);
  start_app();
  ASSERT_EQ(app->bells.size(), 1u);
  EXPECT_EQ(app->school_name, "Tolvane");
  EXPECT_EQ(app->bell_frames.size(), 1u);
}

TEST_F(SettingsApp, MissingFileKeepsDefaultsAndCreatesNothing) {
  start_app();
  EXPECT_EQ(app->bells.size(), 17u);
  EXPECT_EQ(app->school_name, "Tolvane");
  EXPECT_FALSE(std::filesystem::exists(settings_path()));
  ASSERT_TRUE(save_with_update_name());
  EXPECT_EQ(read_file(settings_path()), schedule::serialize_settings(app->bells, "Tolvane"));
}

TEST_F(SettingsApp, NameOnlyFileGivesFreshDefaults) {
  dir.write("bell_settings.json", R"({"school_name": "St Mary"})");
  start_app();
  EXPECT_EQ(app->bells.size(), 17u);
  // The pointers are compared, not the contents. With a shared record, an edit to the working
  // schedule would also change the default it came from.
  EXPECT_NE(app->bells[0], app->default_bells[0]) << "the working schedule shares no record";
  EXPECT_EQ(text(app->title_label), "🔔 St Mary");
}

TEST_F(SettingsApp, InvalidFileIsReportedOnStandardOutputAndDefaultsStay) {
  dir.write("bell_settings.json", R"({"bells": 5, "school_name": "Lost"})");
  testing::internal::CaptureStdout();
  start_app();
  std::string out = testing::internal::GetCapturedStdout();
  // rfind with position 0 looks at the very start and nowhere else, so this asks whether the
  // output begins with the words.
  EXPECT_EQ(out.rfind("Load settings error: ", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  EXPECT_EQ(app->bells.size(), 17u);
  // The name in this file is valid by itself, but the bad "bells" fails the load as a whole and
  // nothing is taken from it.
  EXPECT_EQ(app->school_name, "Tolvane");
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(SettingsApp, RecordsLackingMembersShowEmptyAndKeepTheirValues) {
  dir.write("bell_settings.json",
            R"({"bells": [{"name": "Odd", "time": 730, "extra": true}], "school_name": "S"})");
  start_app();
  // The clock stands at half past seven and the bell's time is the number 730, so the running
  // program meets the odd value while it checks for due bells. It must get through that and write
  // the number back as a number; "ringing" is in the saved text because start was pressed.
  time.set(7, 30, 0);
  press(app->start_btn);
  time.advance_ms(2000);
  EXPECT_EQ(app->bell_frames.size(), 1u);
  ASSERT_TRUE(save_with_update_name());
  EXPECT_EQ(read_file(settings_path()),
            "{\n  \"bells\": [\n    {\n      \"name\": \"Odd\",\n      \"time\": 730,\n"
            "      \"extra\": true\n    }\n  ],\n  \"school_name\": \"S\",\n  \"ringing\": true\n}");
}

TEST_F(SettingsApp, FailedSaveShowsSaveErrorAndReportsFalse) {
  start_app();
  // Written after the start, this file was not loaded: the application holds its 17 defaults while
  // the disk holds one bell, so any write by the failed save would show.
  dir.write("bell_settings.json", kSample);
  // Starting from true means the check below passes only if the save itself reported false.
  bool saved = true;
  {
    testing_support::UnwritableDir guard(dir.path());
    saved = save_with_update_name();
  }
  EXPECT_FALSE(saved);
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_TRUE(testing_support::is_save_error(
      dialogs.asked[0],
      "The school name 'Tolvane' is in use now, but it was not saved: it will be lost when "
      "Tolvane next starts.\n\nFailed to save settings: "));
  EXPECT_EQ(read_file(settings_path()), kSample);
  EXPECT_EQ(app->bells.size(), 17u);
}


// A damaged file's own bytes in the error are printed as valid UTF-8.
TEST_F(SettingsApp, LoadErrorLineIsValidUtf8) {
  dir.write("bell_settings.json", "{\"school_name\": \"\xFF\xFE\"}");
  testing::internal::CaptureStdout();
  start_app();
  // The output is captured as raw bytes and passed to Python through a file, so nothing on the way
  // can repair or reject them.
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("Load settings error: ", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  dir.write("line.txt", out);
  // Python's strict decoder is the judge; it fails on any ill-formed byte.
  EXPECT_EQ(testing_support::run_python(
                "import sys\n"
                "text = open(sys.argv[1], 'rb').read().decode('utf-8')\n"
                "sys.stdout.write('ok' if '\\ufffd' in text else 'no replacement')\n",
                {(dir / "line.txt").string()}),
            "ok");
}

// A file-size limit (ulimit -f) makes the write fail: the program, which
// ignores SIGXFSZ as main does, shows "Save Error" and keeps the old file.
TEST_F(SettingsApp, SaveBeyondAFileSizeLimitFailsAndKeepsTheOldFile) {
  dir.write("bell_settings.json", kSample);
  start_app();
  // The sample's single bell would fit within the limit, so the full default schedule is put in to
  // make the save too large.
  app->bells = schedule::default_schedule();
  // Going past the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored the write returns an error instead, which a save can report.
  tk::ProcessSignals signals(*interp);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Starting from the old values leaves the hard limit as it was. An ordinary user can raise the
  // soft limit again up to the hard one, but could not undo a lowered hard limit.
  rlimit small = old;
  small.rlim_cur = 512;  // the 17 bells need several kilobytes
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool saved = save_with_update_name();
  // The limit covers every file the process writes, so it is lifted right after the save and
  // before the checks, which may end the test early.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  EXPECT_FALSE(saved);
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].title, "Save Error");
  EXPECT_NE(dialogs.asked[0].text.find("File too large"), std::string::npos) << dialogs.asked[0].text;
  EXPECT_EQ(read_file(settings_path()), kSample);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no temporary file is left behind";
}

}  // namespace
