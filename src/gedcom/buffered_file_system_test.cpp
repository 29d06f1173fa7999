#include "gedcom/buffered_file_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/durable/fault_file_system.h"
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

// With syncs put off, nothing is synced until Flush, which syncs every file written and every folder
// whose sync was asked for: a power cut just after it loses nothing, one before it loses the files.
TEST(BufferedFileSystem, PutOffSyncsAllHappenInFlush) {
  for (bool flush : {false, true}) {
    TempDir dir;
    FaultFileSystem disk(FileSystem::Default());
    disk.ModelPowerLoss();
    {
      BufferedFileSystem fs(&disk, /*defer_syncs=*/true);
      std::unique_ptr<File> a, b;
      ASSERT_TRUE(fs.Open(dir / "a.new", FileSystem::OpenMode::kCreateTruncate, &a).ok());
      ASSERT_TRUE(a->WriteAt(0, "alpha", 5).ok());
      ASSERT_TRUE(a->Sync().ok());
      ASSERT_TRUE(fs.Rename(dir / "a.new", dir / "a").ok());
      ASSERT_TRUE(fs.SyncDir(dir.path()).ok());
      ASSERT_TRUE(fs.Open(dir / "b", FileSystem::OpenMode::kCreateTruncate, &b).ok());
      ASSERT_TRUE(b->WriteAt(0, "beta", 4).ok());
      ASSERT_TRUE(b->Sync().ok());
      std::unique_ptr<File> gone;  // removed before the end: never synced
      ASSERT_TRUE(fs.Open(dir / "c", FileSystem::OpenMode::kCreateTruncate, &gone).ok());
      ASSERT_TRUE(gone->WriteAt(0, "x", 1).ok());
      gone.reset();
      ASSERT_TRUE(fs.Remove(dir / "c").ok());
      EXPECT_EQ(disk.counts().syncs, 0);
      EXPECT_EQ(disk.counts().dir_syncs, 0);
      if (flush) {
        ASSERT_TRUE(fs.Flush().ok());
        EXPECT_EQ(disk.counts().syncs, 2);
        EXPECT_EQ(disk.counts().dir_syncs, 1);
      }
    }
    disk.CutPowerNow(FaultFileSystem::PowerCut::kDropUnsynced);
    EXPECT_EQ(ReadFileBytes(dir / "a"), flush ? "alpha" : "") << flush;
    EXPECT_EQ(ReadFileBytes(dir / "b"), flush ? "beta" : "") << flush;
    EXPECT_FALSE(std::filesystem::exists(dir / "c"));
  }
}

// Files are opened, written and renamed from several threads at once (the store writes its indexes side by
// side); every file ends up whole.
TEST(BufferedFileSystem, FilesOfSeveralThreads) {
  TempDir dir;
  BufferedFileSystem fs(FileSystem::Default(), /*defer_syncs=*/true);
  std::vector<std::thread> threads;
  std::vector<bool> ok(8, false);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      bool good = true;
      for (int i = 0; i < 50 && good; ++i) {
        const std::string name = std::to_string(t) + "-" + std::to_string(i);
        std::unique_ptr<File> f;
        good = fs.Open(dir / (name + ".new"), FileSystem::OpenMode::kCreateTruncate, &f).ok() &&
               f->WriteAt(0, name.data(), name.size()).ok() && f->Sync().ok();
        f.reset();
        good = good && fs.Rename(dir / (name + ".new"), dir / name).ok() && fs.SyncDir(dir.path()).ok();
      }
      ok[t] = good;
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_TRUE(ok[t]) << t;
  ASSERT_TRUE(fs.Flush().ok());
  for (int t = 0; t < 8; ++t) {
    for (int i = 0; i < 50; ++i) {
      const std::string name = std::to_string(t) + "-" + std::to_string(i);
      EXPECT_EQ(ReadFileBytes(dir / name), name);
    }
  }
}

// Images written early (StartWriting) while their handles go on writing, from several threads: Flush
// writes whatever changed since and syncs everything, so the files end as the images whatever the
// timing. Until Flush nothing is synced, so a power cut before it loses the files; a write that failed
// early is written again by Flush, and one that fails again there is reported.
// A file that grows past the limit is written through: its bytes are on the disk at once (but synced only
// by the Flush its sync is put off to), reads see them, and a failed write fails at once.
TEST(BufferedFileSystem, AFileGrownPastTheLimitIsWrittenThrough) {
  TempDir dir;
  FaultFileSystem disk(FileSystem::Default());
  disk.ModelPowerLoss();
  BufferedFileSystem fs(&disk, /*defer_syncs=*/true, /*write_through=*/1000);
  std::unique_ptr<File> f, small;
  ASSERT_TRUE(fs.Open(dir / "a", FileSystem::OpenMode::kCreateTruncate, &f).ok());
  ASSERT_TRUE(fs.Open(dir / "b", FileSystem::OpenMode::kCreateTruncate, &small).ok());
  std::string want(600, 'a');
  ASSERT_TRUE(f->WriteAt(0, want.data(), want.size()).ok());
  ASSERT_TRUE(small->WriteAt(0, want.data(), want.size()).ok());
  EXPECT_EQ(ReadFileBytes(dir / "a"), "");  // held while it is small
  const std::string more(600, 'b');
  ASSERT_TRUE(f->WriteAt(600, more.data(), more.size()).ok());
  want += more;
  EXPECT_EQ(ReadFileBytes(dir / "a"), want);  // past the limit: what was held and the write, at once
  ASSERT_TRUE(f->WriteAt(10, "XY", 2).ok());
  want.replace(10, 2, "XY");
  EXPECT_EQ(ReadFileBytes(dir / "a"), want);
  EXPECT_EQ(ReadFileBytes(dir / "b"), "");  // the small file is still held
  uint64_t size = 0;
  ASSERT_TRUE(f->Size(&size).ok());
  EXPECT_EQ(size, want.size());
  char buf[20] = {};
  size_t got = 0;
  ASSERT_TRUE(f->ReadAt(590, sizeof buf, buf, &got).ok());
  EXPECT_EQ(std::string(buf, got), want.substr(590, 20));
  std::string all;
  ASSERT_TRUE(fs.ReadAll(dir / "a", &all).ok());
  EXPECT_EQ(all, want);
  ASSERT_TRUE(f->Truncate(1100).ok());
  want.resize(1100);
  EXPECT_EQ(ReadFileBytes(dir / "a"), want);
  disk.FailNthWrite(1);
  EXPECT_FALSE(f->WriteAt(0, "Q", 1).ok());  // not held to be retried: the caller hears of it
  ASSERT_TRUE(f->Sync().ok());               // put off, as the folder's
  ASSERT_TRUE(fs.SyncDir(dir.path()).ok());
  EXPECT_EQ(disk.counts().syncs, 0);
  ASSERT_TRUE(fs.Flush().ok());
  EXPECT_GE(disk.counts().syncs, 2);  // both files
  f.reset();
  small.reset();
  disk.CutPowerNow(FaultFileSystem::PowerCut::kDropUnsynced);
  EXPECT_EQ(ReadFileBytes(dir / "a"), want);
  EXPECT_EQ(ReadFileBytes(dir / "b"), std::string(600, 'a'));
}

// Bytes lent to the file system are written behind: the write returns at once, later writes to other bytes
// follow it in their order, and reads, sizes, flushes and the closing of the handle wait for it; its
// failure is reported by the first of them. Writes of other bytes are written at once, as before.
TEST(BufferedFileSystem, LentBytesAreWrittenBehind) {
  struct Case {
    const char* name;
    bool fail;  // the write behind fails
  };
  for (const Case& c : {Case{"written", false}, Case{"failed", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FaultFileSystem disk(FileSystem::Default());
    BufferedFileSystem fs(&disk, /*defer_syncs=*/true, /*write_through=*/1000);
    const std::string lent(5000, 'L');
    fs.LendBytes(lent.data(), lent.size());
    std::unique_ptr<File> f, other;
    ASSERT_TRUE(fs.Open(dir / "a", FileSystem::OpenMode::kCreateTruncate, &f).ok());
    ASSERT_TRUE(fs.Open(dir / "b", FileSystem::OpenMode::kCreateTruncate, &other).ok());
    const std::string own(3000, 'o');  // not lent: written at once
    ASSERT_TRUE(other->WriteAt(0, own.data(), own.size()).ok());
    EXPECT_EQ(ReadFileBytes(dir / "b"), own);
    if (c.fail) disk.FailNthWrite(1);
    ASSERT_TRUE(f->WriteAt(0, lent.data() + 1000, 4000).ok());  // from inside the lent bytes
    ASSERT_TRUE(f->WriteAt(4000, "tail", 4).ok());              // after it, in order
    ASSERT_TRUE(f->WriteAt(6000, "Z", 1).ok());
    ASSERT_TRUE(f->Sync().ok());  // put off: does not wait
    std::string want = std::string(4000, 'L') + "tail" + std::string(1996, '\0') + "Z";
    if (!c.fail) {
      // A handle for reading reads the file itself: it is opened once the write behind is done.
      std::unique_ptr<File> reader;
      ASSERT_TRUE(fs.Open(dir / "a", FileSystem::OpenMode::kRead, &reader).ok());
      std::string got(want.size(), '?');
      size_t n = 0;
      ASSERT_TRUE(reader->ReadAt(0, got.size(), got.data(), &n).ok());
      EXPECT_EQ(got.substr(0, n), want);
    }
    uint64_t size = 0;
    const Status sized = f->Size(&size);  // waits
    EXPECT_EQ(sized.ok(), !c.fail) << sized.ToString();
    if (c.fail) {
      // Reported once; the writes queued behind it were made.
      ASSERT_TRUE(f->Size(&size).ok());
      EXPECT_EQ(size, 6001u);
      ASSERT_TRUE(f->WriteAt(0, lent.data() + 1000, 4000).ok());  // written again
    } else {
      EXPECT_EQ(size, want.size());
      char buf[8] = {};
      size_t got = 0;
      ASSERT_TRUE(f->ReadAt(3998, sizeof buf, buf, &got).ok());
      EXPECT_EQ(std::string(buf, got), want.substr(3998, 8));
      // Written behind again, then the same bytes changed: in that order.
      ASSERT_TRUE(f->WriteAt(0, lent.data(), 2000).ok());
      ASSERT_TRUE(f->WriteAt(10, "XY", 2).ok());
      want.replace(10, 2, "XY");
    }
    f.reset();  // waits for the write behind
    EXPECT_EQ(ReadFileBytes(dir / "a"), want);
    ASSERT_TRUE(fs.Flush().ok());
  }
}

TEST(BufferedFileSystem, StartWritingLeavesTheRestToFlush) {
  struct Case {
    const char* name;
    bool flush;
    int fail_write;  // 0: none; else the n-th write on the disk fails (the early writer's first ones)
    bool fail_again;
  };
  const Case cases[] = {
      {"flushed", true, 0, false},
      {"cut before the flush", false, 0, false},
      {"an early write failed", true, 1, false},
      {"a write failed early and in the flush", true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FaultFileSystem disk(FileSystem::Default());
    disk.ModelPowerLoss();
    const size_t big = (size_t{3} << 20) + 7;  // written on a thread of its own in Flush
    std::vector<std::string> want(4);
    {
      BufferedFileSystem fs(&disk, /*defer_syncs=*/true);
      std::vector<std::unique_ptr<File>> files(4);
      for (size_t i = 0; i < files.size(); ++i) {
        ASSERT_TRUE(fs.Open(dir / std::to_string(i), FileSystem::OpenMode::kCreateTruncate, &files[i]).ok());
        want[i].assign(i == 0 ? big : 100 * (i + 1), static_cast<char>('a' + i));
        ASSERT_TRUE(files[i]->WriteAt(0, want[i].data(), want[i].size()).ok());
      }
      if (c.fail_write) disk.FailNthWrite(c.fail_write);
      fs.StartWriting();
      // Each file goes on changing on a thread of its own: every other one its head rewritten, each a tail
      // appended that starts inside the file, and one past a gap of zeros.
      std::vector<std::thread> writers;
      for (size_t i = 0; i < files.size(); ++i) {
        const size_t n = want[i].size();
        writers.emplace_back([&files, i, n] {
          File& f = *files[i];
          for (int k = 0; k < 200 && i % 2 == 1; ++k) {
            const std::string head = "head" + std::to_string(k);
            (void)f.WriteAt(0, head.data(), head.size());
          }
          const std::string tail = "TAIL";
          (void)f.WriteAt(n - 2, tail.data(), tail.size());
          (void)f.WriteAt(n + 2 + 10, "Z", 1);
        });
        if (i % 2 == 1) want[i].replace(0, 7, "head199");
        want[i].replace(want[i].size() - 2, 2, "TAIL");
        want[i] += std::string(10, '\0') + "Z";
      }
      for (std::thread& t : writers) t.join();
      EXPECT_EQ(disk.counts().syncs, 0);
      // The early writer must be done before the next failure is armed, or its own write may take it.
      fs.WaitForStartedWrites();
      if (c.fail_again) disk.FailNthWrite(1);
      if (c.flush) {
        Status s = fs.Flush();
        EXPECT_EQ(s.ok(), !c.fail_again) << s.ToString();
        if (c.fail_again) {
          ASSERT_TRUE(fs.Flush().ok());  // the image is still to be written
        }
      }
      files.clear();
      if (!c.flush) disk.CutPowerNow(FaultFileSystem::PowerCut::kDropUnsynced);
    }
    for (size_t i = 0; i < want.size(); ++i) {
      const std::string got = ReadFileBytes(dir / std::to_string(i));
      if (c.flush) {
        EXPECT_TRUE(got == want[i]) << i << ": " << got.size() << " bytes, want " << want[i].size();
      } else {
        EXPECT_EQ(got, "") << i;
      }
    }
  }
}

}  // namespace
}  // namespace wrenlow::gedcom
