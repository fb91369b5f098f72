#pragma once
// A fresh directory removed at the end of the test, and helpers for files in it.
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Writes a file (binary, exactly these bytes) and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);

// Makes a directory unwritable for the length of a scope, also when the test
// runs as root (which ignores permission bits): the effective user then
// becomes "nobody" until the scope ends.
class UnwritableDir {
 public:
  explicit UnwritableDir(const std::filesystem::path& dir);
  ~UnwritableDir();
  UnwritableDir(const UnwritableDir&) = delete;
  UnwritableDir& operator=(const UnwritableDir&) = delete;

 private:
  std::filesystem::path dir_;
  bool dropped_ = false;
};

// Runs a Python snippet with argv[1..] = args and returns its standard output.
std::string run_python(const std::string& code, const std::vector<std::string>& args);

}  // namespace testing_support
