// For tests: a fresh, empty folder that is removed with everything in it when the object goes, and small
// whole-file helpers. Not for the program itself.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace wrenlow::testing {

class TempDir {
 public:
  // Makes a new empty folder under the system's temporary folder. `in_memory`: under /dev/shm where it
  // exists, for tests whose point is not the disk (syncs then cost nothing). Aborts the test program with
  // a message when the folder cannot be made.
  explicit TempDir(bool in_memory = false);
  ~TempDir();  // removes the folder and everything in it; errors are ignored
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The whole contents of file `p` (empty when it cannot be read).
std::string ReadFileBytes(const std::filesystem::path& p);
// Replaces file `p` by `bytes`.
void WriteFileBytes(const std::filesystem::path& p, const std::string& bytes);
// Copies the files of folder `from` into folder `to`, replacing files of the same name.
void CopyFolder(const std::filesystem::path& from, const std::filesystem::path& to);
// The names of what folder `dir` holds (files and folders), sorted.
std::set<std::string> NamesIn(const std::filesystem::path& dir);

}  // namespace wrenlow::testing
