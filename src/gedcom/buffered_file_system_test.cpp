#include "gedcom/buffered_file_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/temp_dir.h"

namespace wrenlow::gedcom {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

TEST(BufferedFileSystem, WritesReachTheDiskWhenSyncedRenamedOrFlushed) {
  TempDir dir;
  BufferedFileSystem fs(FileSystem::Default());
  std::unique_ptr<File> f;
  ASSERT_TRUE(fs.Open(dir / "a", FileSystem::OpenMode::kCreateTruncate, &f).ok());
  ASSERT_TRUE(f->WriteAt(0, "hello world", 11).ok());
  ASSERT_TRUE(f->WriteAt(20, "!", 1).ok());  // past the end: zeros between
  EXPECT_EQ(ReadFileBytes(dir / "a"), "");   // not yet on disk
  std::string all;
  ASSERT_TRUE(fs.ReadAll(dir / "a", &all).ok());
  EXPECT_EQ(all, std::string("hello world") + std::string(9, '\0') + "!");
  ASSERT_TRUE(f->Sync().ok());
  EXPECT_EQ(ReadFileBytes(dir / "a"), all);

  // A second handle sees the first one's writes; truncation reaches the disk.
  std::unique_ptr<File> g;
  ASSERT_TRUE(fs.Open(dir / "a", FileSystem::OpenMode::kReadWrite, &g).ok());
  ASSERT_TRUE(f->Truncate(5).ok());
  uint64_t size = 0;
  ASSERT_TRUE(g->Size(&size).ok());
  EXPECT_EQ(size, 5u);
  char buf[8] = {};
  size_t got = 0;
  ASSERT_TRUE(g->ReadAt(0, 8, buf, &got).ok());
  EXPECT_EQ(std::string(buf, got), "hello");
  ASSERT_TRUE(g->Sync().ok());
  EXPECT_EQ(ReadFileBytes(dir / "a"), "hello");

  // A rename writes the image first; Flush writes what is left.
  ASSERT_TRUE(g->WriteAt(5, "!", 1).ok());
  ASSERT_TRUE(fs.Rename(dir / "a", dir / "b").ok());
  EXPECT_EQ(ReadFileBytes(dir / "b"), "hello!");
  std::unique_ptr<File> h;
  ASSERT_TRUE(fs.Open(dir / "c", FileSystem::OpenMode::kCreateTruncate, &h).ok());
  ASSERT_TRUE(h->WriteAt(0, "c", 1).ok());
  ASSERT_TRUE(fs.Flush().ok());
  EXPECT_EQ(ReadFileBytes(dir / "c"), "c");
}

}  // namespace
}  // namespace wrenlow::gedcom
