#include "tool/dry_run_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace wrenlow::tool {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

std::string ReadThrough(FileSystem& fs, const std::filesystem::path& p) {
  std::string out;
  Status s = fs.ReadAll(p, &out);
  EXPECT_TRUE(s.ok()) << s.ToString();
  return out;
}

void Write(File& f, uint64_t at, const std::string& bytes) {
  ASSERT_TRUE(f.WriteAt(at, bytes.data(), bytes.size()).ok());
}

// Changes are seen through the dry run exactly as a real file system would show them, and reach no file.
TEST(DryRunFileSystem, ShowsEveryChangeAndWritesNothing) {
  TempDir tmp;
  WriteFileBytes(tmp / "a.dbf", "0123456789");
  WriteFileBytes(tmp / "b.cdx", "old index");
  DryRunFileSystem dry(FileSystem::Default());

  std::unique_ptr<File> f;
  ASSERT_TRUE(dry.Open(tmp / "a.dbf", FileSystem::OpenMode::kReadWrite, &f).ok());
  Write(*f, 2, "ab");
  Write(*f, 5, "cd");
  Write(*f, 3, "XYZ");  // over and between the two before: one piece
  Write(*f, 12, "!");   // past the end: the gap reads as zeros
  EXPECT_EQ(ReadThrough(dry, tmp / "a.dbf"), std::string("01aXYZd789\0\0!", 13));
  char part[4];
  size_t got = 0;
  ASSERT_TRUE(f->ReadAt(4, 4, part, &got).ok());
  EXPECT_EQ(std::string(part, got), "YZd7");
  ASSERT_TRUE(f->Truncate(4).ok());
  Write(*f, 6, "e");  // the real bytes cut off by the truncate do not come back
  EXPECT_EQ(ReadThrough(dry, tmp / "a.dbf"), std::string("01aX\0\0e", 7));

  // A new index written beside the old one and renamed over it; a side file created; a file removed.
  std::unique_ptr<File> n;
  ASSERT_TRUE(dry.Open(tmp / "b.cdx.new", FileSystem::OpenMode::kCreateTruncate, &n).ok());
  Write(*n, 0, "new index");
  ASSERT_TRUE(dry.Rename(tmp / "b.cdx.new", tmp / "b.cdx").ok());
  std::unique_ptr<File> side;
  ASSERT_TRUE(dry.Open(tmp / "a.dbf.cut", FileSystem::OpenMode::kCreateTruncate, &side).ok());
  Write(*side, 0, "456");
  EXPECT_EQ(ReadThrough(dry, tmp / "b.cdx"), "new index");
  EXPECT_FALSE(dry.Exists(tmp / "b.cdx.new"));
  EXPECT_TRUE(dry.Exists(tmp / "a.dbf.cut"));
  std::vector<std::string> names;
  ASSERT_TRUE(dry.List(tmp.path(), &names).ok());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.dbf", "a.dbf.cut", "b.cdx"}));
  ASSERT_TRUE(dry.Remove(tmp / "a.dbf.cut").ok());
  EXPECT_FALSE(dry.Exists(tmp / "a.dbf.cut"));
  EXPECT_FALSE(dry.Open(tmp / "a.dbf.cut", FileSystem::OpenMode::kRead, &side).ok());

  // What changed, as the caller learns it.
  ASSERT_TRUE(dry.Open(tmp / "a.dbf.cut", FileSystem::OpenMode::kCreateTruncate, &side).ok());
  Write(*side, 0, "45");
  std::vector<std::string> changes;
  for (const auto& c : dry.Changes()) {
    changes.push_back(c.path.filename().string() + (c.created ? " created " : " changed ") +
                      std::to_string(c.size));
  }
  std::sort(changes.begin(), changes.end());
  EXPECT_EQ(changes, (std::vector<std::string>{"a.dbf changed 7", "a.dbf.cut created 2", "b.cdx changed 9"}));

  // The real files are as they were.
  EXPECT_EQ(ReadFileBytes(tmp / "a.dbf"), "0123456789");
  EXPECT_EQ(ReadFileBytes(tmp / "b.cdx"), "old index");
  EXPECT_FALSE(std::filesystem::exists(tmp / "b.cdx.new"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "a.dbf.cut"));
}

}  // namespace
}  // namespace wrenlow::tool
