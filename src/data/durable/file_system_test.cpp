/*
 * Runs a table of cases against the real file system: each sets up a source and a target in its
 * own folder, replaces the target, then checks the status and what is left on disk.
 */
#include "data/durable/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;

// The replacement that skips the writeback answers as a rename does, whatever stands in the way.
TEST(FileSystemTest, ReplaceWithoutWritebackIsARename) {
  enum class Target { kNone, kFile, kFolder };
  struct Case {
    const char* what;
    bool from_exists;
    Target target;
    bool ok;
  } cases[] = {
      {"over an old file", true, Target::kFile, true},
      {"into an empty place", true, Target::kNone, true},
      {"of a file that is not there", false, Target::kFile, false},
      {"over a folder", true, Target::kFolder, false},
  };
  FileSystem* fs = FileSystem::Default();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const std::filesystem::path from = dir / "chart.new", to = dir / "chart";
    if (c.from_exists) WriteFileBytes(from, "new text");
    if (c.target == Target::kFile) WriteFileBytes(to, "old text");
    if (c.target == Target::kFolder) {
      std::filesystem::create_directory(to);
      // With a file inside, the later checks can tell an untouched folder from one emptied or made
      // anew.
      WriteFileBytes(to / "inside", "kept");
    }
    const Status s = fs->ReplaceWithoutWriteback(from, to);
    EXPECT_EQ(s.ok(), c.ok) << s.message();
    if (c.ok) {
      EXPECT_EQ(ReadFileBytes(to), "new text");
      EXPECT_FALSE(std::filesystem::exists(from)) << "the old file or the new name is left behind";
      // One entry in all, `to` itself: this also catches a leftover under some third name, which
      // the check of `from` would miss.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    } else if (c.target == Target::kFile) {
      // A missing source must fail without costing the caller the old target.
      EXPECT_EQ(ReadFileBytes(to), "old text");
    } else if (c.target == Target::kFolder) {
      EXPECT_TRUE(std::filesystem::is_directory(to));
      EXPECT_EQ(ReadFileBytes(to / "inside"), "kept");
      // The refused source keeps its name and bytes too.
      EXPECT_EQ(ReadFileBytes(from), "new text");
    }
  }
}

}  // namespace
}  // namespace wrenlow
