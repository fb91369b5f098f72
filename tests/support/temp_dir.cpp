/*
 * Gives tests scratch directories on the real file system, a way to make a directory refuse writes
 * for a while, and a runner for Python snippets. The directory states last as long as their
 * objects; run_python() keeps its script in a TempDir of its own, which goes when it returns or
 * throws.
 */
#include "support/temp_dir.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // mkdtemp creates the directory for its owner alone; this lets other users, such as the one
  // UnwritableDir switches to, enter and read it.
  chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Without write permission for the owner, the entries could not be removed. Errors go to ec
  // because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
  std::filesystem::path p = path_ / name;
  std::ofstream out(p, std::ios::binary);
  out << content;
  return p;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

UnwritableDir::UnwritableDir(const std::filesystem::path& dir) : dir_(dir) {
  chmod(dir_.c_str(), 0555);
  // Root may write whatever the mode says, so the effective user has to change as well. The real
  // user stays root, which lets the destructor switch back.
  if (geteuid() == 0) {
    if (seteuid(65534) != 0) throw std::runtime_error("cannot drop to user nobody");
    dropped_ = true;
  }
}

UnwritableDir::~UnwritableDir() {
  // Comes before the chmod, which only the directory's owner or root may do.
  if (dropped_ && seteuid(0) != 0) std::abort();
  chmod(dir_.c_str(), 0755);
}

std::string run_python(const std::string& code, const std::vector<std::string>& args) {
  TempDir scratch;
  std::filesystem::path script = scratch.write("snippet.py", code);
  std::string cmd = "python3 '" + script.string() + "'";
  for (const std::string& a : args) cmd += " '" + a + "'";  // test paths hold no quotes
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run python3");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int status = pclose(pipe);
  // Only standard output is captured, so a Python traceback goes to the test's own standard error,
  // not into this message.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("python3 failed: " + out);
  }
  return out;
}

}  // namespace testing_support
