// Files seen in memory without being copied (FileView), and the tables that sit on them: what the memory
// shows, how it grows past the file, and that it never shows what a failed write left in the file or
// reaches past where a repair cut the file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/database.h"
#include "data/durable/file_system.h"
#include "data/schema.h"
#include "data/table.h"
#include "testing/forwarding_file_system.h"
#include "testing/temp_dir.h"

namespace wrenlow {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

TEST(FileViewTest, AViewReadsTheFileGrowsInItsRoomAndWritesOnlyMemory) {
  TempDir dir;
  const std::string bytes(10000, 'a');
  WriteFileBytes(dir / "f", bytes);
  FileSystem* fs = FileSystem::Default();
  std::unique_ptr<File> f;
  ASSERT_TRUE(fs->Open(dir / "f", FileSystem::OpenMode::kReadWrite, &f).ok());
  std::unique_ptr<FileView> v;
  ASSERT_TRUE(f->Map(6000, 1 << 20, &v).ok());
  ASSERT_EQ(v->size(), 6000u);
  EXPECT_GE(v->capacity(), 6000u);
  EXPECT_EQ(std::string(v->data(), 6000), bytes.substr(0, 6000));

  // Memory beyond the room is refused; within it, it grows and reads as zeros until written.
  EXPECT_FALSE(v->Grow((1 << 20) + 1));
  ASSERT_TRUE(v->Grow(300000));
  EXPECT_GE(v->capacity(), 300000u);
  EXPECT_EQ(v->data()[299999], '\0');
  v->data()[299999] = 'z';
  v->data()[10] = 'b';
  f.reset();  // the view outlives its file
  EXPECT_EQ(v->data()[299999], 'z');
  EXPECT_EQ(v->data()[10], 'b');
  EXPECT_EQ(ReadFileBytes(dir / "f"), bytes);

  // Once detached, bytes keep what memory holds whatever the file is changed to.
  v->Detach(0, 100);
  ASSERT_TRUE(fs->Open(dir / "f", FileSystem::OpenMode::kReadWrite, &f).ok());
  ASSERT_TRUE(f->WriteAt(0, "cccccccccccc", 12).ok());
  EXPECT_EQ(std::string(v->data(), 12), "aaaaaaaaaaba");

  // ReadOrMap gives the whole file, viewed from the real file system.
  std::unique_ptr<FileView> whole;
  std::string copy;
  std::string_view got;
  ASSERT_TRUE(fs->ReadOrMap(dir / "f", &whole, &copy, &got).ok());
  EXPECT_NE(whole, nullptr);
  EXPECT_EQ(got, "cccccccccccc" + bytes.substr(12));
  EXPECT_TRUE(fs->ReadOrMap(dir / "missing", &whole, &copy, &got).IsNotFound());
}

// A file of many pages, not a whole number of them: every byte reads as the file's, up to its end, and the
// memory grows past it in the room.
TEST(FileViewTest, AViewOfALargeFileReadsItAllAndGrowsPastIt) {
  TempDir dir;
  std::string bytes(200001, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
  WriteFileBytes(dir / "f", bytes);
  std::unique_ptr<File> f;
  ASSERT_TRUE(FileSystem::Default()->Open(dir / "f", FileSystem::OpenMode::kRead, &f).ok());
  std::unique_ptr<FileView> v;
  ASSERT_TRUE(f->Map(bytes.size(), 1 << 20, &v).ok());
  ASSERT_EQ(v->size(), bytes.size());
  EXPECT_EQ(std::string(v->data(), v->size()), bytes);
  ASSERT_TRUE(v->Grow(700000));
  EXPECT_EQ(v->data()[bytes.size()], '\0');
  EXPECT_EQ(v->data()[699999], '\0');
  v->data()[bytes.size()] = 'z';
  v->data()[699999] = 'y';
  v->data()[5] = 'x';
  f.reset();
  EXPECT_EQ(std::string(v->data(), 5), bytes.substr(0, 5));
  EXPECT_EQ(v->data()[5], 'x');
  EXPECT_EQ(v->data()[bytes.size()], 'z');
  EXPECT_EQ(ReadFileBytes(dir / "f"), bytes);
}

// A file system whose files can be viewed, and whose next write can be made to stop half-way and fail.
class TornWriteFileSystem : public testing::ForwardingFileSystem {
 public:
  bool tear_next_write = false;

  Status Open(const std::filesystem::path& p, OpenMode mode, std::unique_ptr<File>* f) override {
    std::unique_ptr<File> real;
    WRENLOW_RETURN_IF_ERROR(base()->Open(p, mode, &real));
    *f = std::make_unique<Torn>(this, std::move(real));
    return Status::OK();
  }

 private:
  class Torn : public File {
   public:
    Torn(TornWriteFileSystem* fs, std::unique_ptr<File> real) : fs_(fs), real_(std::move(real)) {}
    Status ReadAt(uint64_t offset, size_t n, char* out, size_t* got) override {
      return real_->ReadAt(offset, n, out, got);
    }
    Status WriteAt(uint64_t offset, const char* data, size_t n) override {
      if (!fs_->tear_next_write) return real_->WriteAt(offset, data, n);
      fs_->tear_next_write = false;
      WRENLOW_RETURN_IF_ERROR(real_->WriteAt(offset, data, n / 2));
      return Status::IOError("the write stopped half-way");
    }
    Status Truncate(uint64_t size) override { return real_->Truncate(size); }
    Status Sync() override { return real_->Sync(); }
    Status Size(uint64_t* size) override { return real_->Size(size); }
    Status Map(uint64_t length, uint64_t reserve, std::unique_ptr<FileView>* out) override {
      return real_->Map(length, reserve, out);
    }

   private:
    TornWriteFileSystem* fs_;
    std::unique_ptr<File> real_;
  };
};

// The individuals table of a new tree, with `extra` records after the root person.
std::filesystem::path NewIndividuals(const TempDir& dir, int extra) {
  std::unique_ptr<Database> db;
  EXPECT_TRUE(Database::Open(dir.path(), Database::Mode::kReadWrite, &db).ok());
  for (int i = 0; i < extra; ++i) {
    Person p = Person::Blank();
    p.id_num = i + 2;
    p.f_name = "Person" + std::to_string(i);
    p.ind_notes = std::string(100, 'n');
    EXPECT_TRUE(db->AppendPerson(p).ok());
  }
  EXPECT_TRUE(db->Close().ok());
  return dir / "individuals.dbf";
}

TEST(FileViewTest, AFailedWriteNeverShowsInTheTablesMemory) {
  TempDir dir;
  const std::filesystem::path dbf = NewIndividuals(dir, 40);
  TornWriteFileSystem fs;
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::OpenFile(&fs, dbf, Table::Mode::kReadWrite, &t).ok());
  const std::string before(t->Record(20));
  std::string changed = before;
  for (size_t i = 1; i < changed.size(); ++i) changed[i] = 'X';
  fs.tear_next_write = true;
  EXPECT_FALSE(t->Rewrite(20, changed).ok());
  EXPECT_EQ(t->Record(20), before);  // the file holds half of the new record; memory the old one
  ASSERT_TRUE(t->Rewrite(20, changed).ok());
  EXPECT_EQ(t->Record(20), changed);
  // A memo whose write fails leaves the memo file's memory as it was too.
  const std::string fpt_before(t->FptBytes().substr(0, 512));
  uint64_t block = 0;
  fs.tear_next_write = true;
  EXPECT_FALSE(t->AddMemo(std::string(3000, 'm'), &block).ok());
  EXPECT_EQ(t->FptBytes().substr(0, 512), fpt_before);
}

TEST(FileViewTest, TablesGrowPastWhereARepairCutTheirFiles) {
  TempDir dir;
  const std::filesystem::path dbf = NewIndividuals(dir, 30);
  const std::filesystem::path fpt = dir / "individuals.fpt";
  // A killed process left many pages of an unfinished append and of an unfinished memo behind.
  WriteFileBytes(dbf, ReadFileBytes(dbf) + std::string(40000, '\x07'));
  WriteFileBytes(fpt, ReadFileBytes(fpt) + std::string(40000, '\x07'));
  std::vector<std::string> notes;
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::OpenFile(FileSystem::Default(), dbf, Table::Mode::kReadWrite, &t, &notes).ok());
  EXPECT_EQ(notes.size(), 2u);
  const int memo_field = t->FieldIndex("IND_NOTES");
  // Records and memos are written where the cut-off bytes were, and read back from memory and the files.
  std::string rec(t->Record(2));
  const std::string long_memo(30000, 'q');
  for (int i = 0; i < 20; ++i) {
    uint64_t block = 0;
    ASSERT_TRUE(t->AddMemo(long_memo, &block).ok());
    t->PutMemoBlock(&rec, memo_field, block);
    ASSERT_TRUE(t->Append(rec, nullptr).ok());
  }
  const RecNo last = t->record_count();
  std::string memo;
  ASSERT_TRUE(t->Memo(last, memo_field, &memo).ok());
  EXPECT_EQ(memo, long_memo);
  t.reset();
  ASSERT_TRUE(Table::OpenFile(FileSystem::Default(), dbf, Table::Mode::kReadOnly, &t, &notes).ok());
  EXPECT_EQ(t->record_count(), last);
  ASSERT_TRUE(t->Memo(last, memo_field, &memo).ok());
  EXPECT_EQ(memo, long_memo);
}

// The memo pointers of a large table are checked in runs side by side: the fault reported is still the
// first one in record order.
TEST(FileViewTest, TheFirstBadMemoPointerOfALargeTableIsTheOneNamed) {
  TempDir dir;
  const std::filesystem::path dbf = NewIndividuals(dir, 0);
  std::unique_ptr<Table> t;
  ASSERT_TRUE(Table::OpenFile(FileSystem::Default(), dbf, Table::Mode::kReadWrite, &t).ok());
  const int memo_field = t->FieldIndex("IND_NOTES");
  t->set_sync(false);
  std::string rec = t->BlankRecord();
  for (int i = 0; i < 150000; ++i) ASSERT_TRUE(t->Append(rec, nullptr).ok());
  std::string bad = rec;
  t->PutMemoBlock(&bad, memo_field, 99999999);
  ASSERT_TRUE(t->Rewrite(140000, bad).ok());
  ASSERT_TRUE(t->Rewrite(60000, bad).ok());
  ASSERT_TRUE(t->Sync().ok());
  t.reset();
  const Status st = Table::OpenFile(FileSystem::Default(), dbf, Table::Mode::kReadOnly, &t);
  EXPECT_TRUE(st.IsCorruption()) << st.ToString();
  EXPECT_NE(st.message().find("record 60000 "), std::string::npos) << st.message();
}

}  // namespace
}  // namespace wrenlow
